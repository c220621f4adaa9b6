/*
 * Builds the usage and the help as plain text, fitted to a terminal on which Japanese characters
 * take two columns. CliHelpText takes the command forms from CliUsage, then adds sections that
 * table lays out in two columns and wrapped breaks into lines, both measuring by columns and not
 * by string length. The prose goes through QCoreApplication::translate at the time of the call, so
 * a translator has to be installed before it. Option names, command forms and the output formats
 * stay outside translate and read the same in either language.
 */
#include "cli/clihelp.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Columns on a terminal: East Asian characters take two.
int columns(const QString &text)
{
    // Uses the same limit as wide(). wrapped adds up single characters with wide() but measures
    // the carried rest with columns(), so two different limits would make its count drift from
    // what is on the screen. Example: "使い方:" is 3 * 2 + 1 = 7 columns.
    int n = 0;
    for (const QChar c : text)
        n += c.unicode() >= 0x1100 ? 2 : 1;
    return n;
}

// The last column a line may fill: a character that ends at column 79 stays, one that would end at
// 80 makes wrapped look for a break.
constexpr int kWidth = 79;

bool wide(QChar c) { return c.unicode() >= 0x1100; }

// text from firstColumn on, broken to the terminal's width with indent columns before
// each further line: at a space, or between two characters of which one is East Asian
// (Japanese has no spaces to break at), but never before a closing mark.
QString wrapped(const QString &text, int indent, int firstColumn)
{
    // Between characters with no space beside them, no break is noted before a mark of noStart or
    // after a bracket of noEnd, so a bracket stays on the line of the text it encloses at either
    // end.
    static const QString noStart = QStringLiteral("、。)）」");
    static const QString noEnd = QStringLiteral("(（「");
    QString out;
    QString line;
    int column = firstColumn;
    // Index in line of the latest place to cut, or -1 when there is none yet. A run without such a
    // place, for instance a long word of Latin letters, goes past the width uncut.
    qsizetype breakAt = -1;
    for (const QChar c : text) {
        const int w = wide(c) ? 2 : 1;
        // This test comes before c's own place is noted, so the cut falls at an earlier one. With
        // plain wide characters from column 28 on, 25 of them reach column 78 and the 26th would
        // reach 80; the last place noted is before the 25th, so 24 stay and the 25th opens the
        // next line.
        if (column + w > kWidth && breakAt > 0) {
            QString rest = line.mid(breakAt);
            line.truncate(breakAt);
            // Spaces around the cut belong to neither line: kept, they would trail on the first
            // one or push the second one past its indent.
            while (line.endsWith(u' '))
                line.chop(1);
            while (rest.startsWith(u' '))
                rest.remove(0, 1);
            out += line + u'\n' + QString(indent, u' ');
            line = rest;
            // The carried rest already stands on the new line, so counting resumes at the indent
            // plus its width, 28 + 2 = 30 for one wide character. breakAt was an index into the
            // old line and means nothing in the new one.
            column = indent + columns(rest);
            breakAt = -1;
            // The rest is empty when only spaces followed the cut. A further space is dropped
            // then, so that the new line begins with text.
            if (c == u' ' && line.isEmpty())
                continue;
        }
        // A place at index 0 would leave an empty line behind, so none is noted while the line is
        // still empty.
        if (!line.isEmpty()) {
            const QChar before = line.back();
            // A space gives two places, one before it and, with the next character, one after it.
            // Either will do, since the spaces at the cut are stripped.
            if (c == u' ' || before == u' ')
                breakAt = line.size();
            else if ((wide(c) || wide(before)) && !noStart.contains(c) && !noEnd.contains(before))
                breakAt = line.size();
        }
        line += c;
        column += w;
    }
    // The last piece has had no cut to end it and gets its newline here, so even an empty text
    // yields one line.
    return out + line + u'\n';
}

// Each row is two blanks, the name padded to width, two more blanks and the text from column width
// + 4, where its further lines begin as well. The widest name sets width, up to 24. With 24, "-s,
// --send <TEXT>" is 17 columns, gets 9 blanks, and its text starts at 28. The 26 columns of "relay
// LOCAL_PORT HOST PORT" are too many, so that name has a line to itself and the text starts below
// it at the same column.
QString table(const std::vector<std::pair<QString, QString>> &rows)
{
    int width = 0;
    for (const auto &r : rows)
        width = std::max(width, columns(r.first));
    width = std::min(width, 24);
    QString out;
    for (const auto &[name, text] : rows) {
        QString head = QStringLiteral("  ") + name;
        if (columns(name) > width)
            head += u'\n' + QString(width + 4, u' ');
        else
            head += QString(width - columns(name) + 2, u' ');
        out += head + wrapped(text, width + 4, width + 4);
    }
    return out;
}

} // namespace

QString CliUsage()
{
    const QString program = QCoreApplication::applicationName();
    const QString first = QCoreApplication::translate("CliHelp", "使い方:");
    const QString options = QCoreApplication::translate("CliHelp", "[オプション]");
    // As many blanks as the label takes columns, not characters, so that the program names stand
    // below one another in either language.
    const QString pad(columns(first), u' ');
    // Six command forms, one a line, then the pointer to --help as the seventh line. CliHelpText
    // picks the forms by line number, so their count and place matter to it.
    return first + u' ' + program + u' ' + options + QStringLiteral(" tcp-server PORT\n") + pad + u' ' + program
           + u' ' + options + QStringLiteral(" tcp-client HOST PORT\n") + pad + u' ' + program + u' ' + options
           + QStringLiteral(" tls-server PORT --cert FILE --key FILE\n") + pad + u' ' + program + u' ' + options
           + QStringLiteral(" tls-client HOST PORT\n") + pad + u' ' + program + u' ' + options
           + QStringLiteral(" udp LOCAL_PORT [HOST PORT]\n") + pad + u' ' + program + u' ' + options
           + QStringLiteral(" relay LOCAL_PORT HOST PORT\n")
           + QCoreApplication::translate("CliHelp", "オプションは '%1 --help' で表示されます。").arg(program) + u'\n';
}

QString CliHelpText()
{
    QString text = CliUsage().section(u'\n', 0, 5) + QStringLiteral("\n\n");
    // Running text: indent and first column are 0, so it uses the whole width, where the tables
    // keep their left column free.
    text += wrapped(QCoreApplication::translate("CliHelp", "ウィンドウなしのソケットテスタ: ソケットを 1 つ開き、受信したものを受信ペインの表示のとおりに書き、"
                       "エスケープ付きのテキストやファイルを送信し、条件を満たすと終了します。"),
                    0, 0);
    text += u'\n' + QCoreApplication::translate("CliHelp", "コマンド:") + u'\n';
    text += table({
        {QStringLiteral("tcp-server PORT"), QCoreApplication::translate("CliHelp", "IPv4 と IPv6 で待ち受けます。接続ごとに 1 つのエントリです。")},
        {QStringLiteral("tcp-client HOST PORT"), QCoreApplication::translate("CliHelp", "接続します。相手が切断すると終了します。")},
        {QStringLiteral("tls-server PORT"), QCoreApplication::translate("CliHelp", "TLS で待ち受けます。ハンドシェイクが済んだ接続ごとに 1 つのエントリです。")},
        {QStringLiteral("tls-client HOST PORT"), QCoreApplication::translate("CliHelp", "TLS で接続し、HOST の名前で証明書を確かめます。相手が切断すると終了します。")},
        {QStringLiteral("udp LOCAL_PORT [HOST PORT]"),
         QCoreApplication::translate("CliHelp", "バインドします。HOST PORT は送信、エコー、自動応答の宛先です。HOST がマルチキャスト グループならそのグループに参加します。")},
        {QStringLiteral("relay LOCAL_PORT HOST PORT"),
         QCoreApplication::translate("CliHelp", "IPv4 と IPv6 で待ち受け、接続ごとに HOST PORT へ接続して両方向を中継します。両方向の受信を書きます。"
            "-s は接続ごとにサーバへ送ります。")},
    });
    text += u'\n' + QCoreApplication::translate("CliHelp", "オプション:") + u'\n';
    // The names are written out here and not asked of the parser, so an option that changes in
    // ParseCliCommandLine has to be changed in this table too.
    text += table({
        {QStringLiteral("-m, --mode <hex|chr|txt|raw|json>"),
         QCoreApplication::translate("CliHelp", "標準出力に書くもの: hex, chr, txt (既定) は受信ペインの表示を UTF-8 で、raw は受信したバイトそのままです。"
            "json はレコードごとに 1 行の JSON オブジェクトです (下記)。")},
        {QStringLiteral("--cp932"), QCoreApplication::translate("CliHelp", "表示を UTF-8 にせず、Shift-JIS のバイトのまま書きます。")},
        {QStringLiteral("-t, --timestamps"), QCoreApplication::translate("CliHelp", "レコード (1 回の読み取り、1 つのデータグラム) ごとに時刻の行を書きます。")},
        {QStringLiteral("-x, --show-sent"),
         QCoreApplication::translate("CliHelp", "送信したデータ (送信、エコー、自動応答、繰り返し) も、受信と届いた順に書きます。時刻の行は \" sent\" で終わります。"
            "-c と -b が数えるのは受信だけ、-o に書くのも受信だけです。")},
        {QStringLiteral("-s, --send <TEXT>"),
         QCoreApplication::translate("CliHelp", "TEXT を <STX>、<ff> のエスケープ付きで送信します。クライアントは接続したとき、サーバは接続ごとに、udp は HOST PORT "
            "へ送ります。")},
        {QStringLiteral("-f, --send-file <FILE>"),
         QCoreApplication::translate("CliHelp", "FILE のバイトをそのまま送信します。-s と -f は繰り返し指定でき、指定した順に 1 回の送信になります。")},
        {QStringLiteral("--crlf"), QCoreApplication::translate("CliHelp", "送信ごとに CR LF を付けます。")},
        {QStringLiteral("--checksum <NAME>"),
         QCoreApplication::translate("CliHelp", "送信ごとにチェックサムを付けます (--crlf のときは CR LF の後): sum8, xor8, crc16-modbus, crc16-ccitt-false, "
            "crc16-xmodem, crc32。")},
        {QStringLiteral("--checksum-order <little|big>"),
         QCoreApplication::translate("CliHelp", "チェックサムのバイト順: little または big。既定は crc16-modbus と crc32 がリトルエンディアン、ほかはビッグエンディアンです。")},
        {QStringLiteral("--repeat <N>"), QCoreApplication::translate("CliHelp", "合わせて N 回送信します (既定 1)。")},
        {QStringLiteral("--interval <MS>"), QCoreApplication::translate("CliHelp", "送信から次の送信までのミリ秒 (既定 1000)。")},
        {QStringLiteral("-e, --echo"), QCoreApplication::translate("CliHelp", "受信したデータを、ウィンドウのエコーと同じく送り返します。")},
        {QStringLiteral("-r, --rules <FILE>"),
         QCoreApplication::translate("CliHelp", "FILE の自動応答の規則 (ウィンドウの AutoReply.json と同じ形式) で受信に応答します。")},
        {QStringLiteral("--cert <FILE>"), QCoreApplication::translate("CliHelp", "tls-server の証明書 (PEM、チェーン可)。")},
        {QStringLiteral("--key <FILE>"), QCoreApplication::translate("CliHelp", "tls-server の秘密鍵 (PEM)。")},
        {QStringLiteral("--cafile <FILE>"), QCoreApplication::translate("CliHelp", "tls-client がシステムの証明書ストアに加えて信頼する CA 証明書 (PEM)。")},
        {QStringLiteral("--insecure"), QCoreApplication::translate("CliHelp", "tls-client がどんなサーバ証明書も受け入れます (テスト機器向け)。")},
        {QStringLiteral("--multicast-if <NAME>"), QCoreApplication::translate("CliHelp", "マルチキャスト グループに参加するインターフェース (ip link の名前)。")},
        {QStringLiteral("-o, --save <FILE>"), QCoreApplication::translate("CliHelp", "受信したバイトをすべて、届いた順に FILE に書きます。")},
        {QStringLiteral("--pcap <FILE>"),
         QCoreApplication::translate("CliHelp", "すべての接続の送受信を、実行しながらパケットキャプチャ (pcapng) として FILE に書きます。")},
        {QStringLiteral("-c, --count <N>"), QCoreApplication::translate("CliHelp", "N レコードで終了します。")},
        {QStringLiteral("-b, --bytes <N>"), QCoreApplication::translate("CliHelp", "N バイト受信したら終了します。")},
        {QStringLiteral("-w, --timeout <SECONDS>"), QCoreApplication::translate("CliHelp", "SECONDS 秒で終了します (終了ステータス 3)。")},
        {QStringLiteral("-q, --quiet"), QCoreApplication::translate("CliHelp", "標準出力に何も書きません。")},
        {QStringLiteral("--lang <ja|en>"), QCoreApplication::translate("CliHelp", "メッセージとヘルプの言語: ja または en。")},
        {QStringLiteral("-h, --help"), QCoreApplication::translate("CliHelp", "このヘルプを表示します。")},
        {QStringLiteral("-v, --version"), QCoreApplication::translate("CliHelp", "バージョン情報を表示します。")},
    });
    text += u'\n' + QCoreApplication::translate("CliHelp", "relay のオプション:") + u'\n';
    text += table({
        {QStringLiteral("--udp"), QCoreApplication::translate("CliHelp", "UDP を中継します。クライアントのアドレスごとに HOST PORT へのソケットを開きます。")},
        {QStringLiteral("--udp-idle <SECONDS>"), QCoreApplication::translate("CliHelp", "この秒数どちらの向きにもデータグラムのないクライアントのソケットを閉じます (既定 60)。")},
        {QStringLiteral("--tls-in"), QCoreApplication::translate("CliHelp", "クライアント側を TLS にします (--cert と --key が必要)。")},
        {QStringLiteral("--tls-out"), QCoreApplication::translate("CliHelp", "サーバ側を TLS にします (--cafile、--insecure は tls-client と同じ)。")},
        {QStringLiteral("--delay <MS[:client|:server]>"),
         QCoreApplication::translate("CliHelp", "中継するデータを MS ミリ秒遅らせます。:client はクライアントが送ったものだけ、:server はサーバが送ったものだけです。")},
        {QStringLiteral("--throttle <BYTES_PER_S[:client|:server]>"), QCoreApplication::translate("CliHelp", "中継を毎秒 BYTES_PER_S バイトに抑えます。")},
        {QStringLiteral("--split <N[:client|:server]>"), QCoreApplication::translate("CliHelp", "中継する書き込みを N バイトずつに分けます。")},
        {QStringLiteral("--cut-after <N[:client|:server]>"),
         QCoreApplication::translate("CliHelp", "その向きに N バイト中継したら両方の接続を閉じます。")},
        {QStringLiteral("--cut-reset"), QCoreApplication::translate("CliHelp", "--cut-after で閉じずにリセットします。")},
    });
    // The line itself is not translated: scripts read it.
    text += u'\n' + QCoreApplication::translate("CliHelp", "時刻の行 (-t) の形式:") + QStringLiteral("\n  [HH:MM:SS.uuuuuu +S.uuuuuu] N bytes from ADDRESS:PORT\n");
    text += wrapped(QCoreApplication::translate("CliHelp", "レコードが届いた時刻 (データグラムはカーネルが受け取った時刻)、前のレコードからの秒数、バイト数、"
                       "ソケット一覧と同じ表記の相手 (IPv6 は [::1]:PORT) です。"),
                    0, 0);
    // The keys are not translated either.
    text += u'\n' + QCoreApplication::translate("CliHelp", "JSON の行 (-m json) の形式:")
            + QStringLiteral("\n  {\"time\":\"2027-01-04T03:12:45.123456+00:00\",\"seconds\":0.000000,\n"
                             "   \"direction\":\"received\",\"entry\":\"ADDRESS:PORT\",\"peer\":\"ADDRESS:PORT\",\n"
                             "   \"length\":2,\"hex\":\"0d0a\"}\n");
    text += wrapped(QCoreApplication::translate("CliHelp", "time は現地時刻と UTC からの差、seconds は最初のレコードからの秒数 (マイクロ秒まで)、"
                       "direction は received か sent (sent は -x のときだけ)、entry は自分の、peer は相手のアドレスとポート、hex はバイトの小文字の 16 進です。"),
                    0, 0);
    // The numbers are part of the text, so they have to keep step with the exit codes the program
    // returns, such as CliExitUsage for a usage error.
    text += u'\n'
            + wrapped(QCoreApplication::translate("CliHelp", "終了ステータス: 0 終了条件を満たしたか相手が切断した、1 ネットワークまたはファイルのエラー、2 使い方の誤り、"
                         "3 --timeout が先に切れた、4 送信しきれなかった。"),
                      0, 0);
    return text;
}
