#include "cli/clihelp.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Columns on a terminal: East Asian characters take two.
int columns(const QString &text)
{
    int n = 0;
    for (const QChar c : text)
        n += c.unicode() >= 0x1100 ? 2 : 1;
    return n;
}

constexpr int kWidth = 79;

bool wide(QChar c) { return c.unicode() >= 0x1100; }

// text from firstColumn on, broken to the terminal's width with indent columns before
// each further line: at a space, or between two characters of which one is East Asian
// (Japanese has no spaces to break at), but never before a closing mark.
QString wrapped(const QString &text, int indent, int firstColumn)
{
    static const QString noStart = QStringLiteral("、。)）」");
    static const QString noEnd = QStringLiteral("(（「");
    QString out;
    QString line;
    int column = firstColumn;
    qsizetype breakAt = -1;
    for (const QChar c : text) {
        const int w = wide(c) ? 2 : 1;
        if (column + w > kWidth && breakAt > 0) {
            QString rest = line.mid(breakAt);
            line.truncate(breakAt);
            while (line.endsWith(u' '))
                line.chop(1);
            while (rest.startsWith(u' '))
                rest.remove(0, 1);
            out += line + u'\n' + QString(indent, u' ');
            line = rest;
            column = indent + columns(rest);
            breakAt = -1;
            if (c == u' ' && line.isEmpty())
                continue;
        }
        if (!line.isEmpty()) {
            const QChar before = line.back();
            if (c == u' ' || before == u' ')
                breakAt = line.size();
            else if ((wide(c) || wide(before)) && !noStart.contains(c) && !noEnd.contains(before))
                breakAt = line.size();
        }
        line += c;
        column += w;
    }
    return out + line + u'\n';
}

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
    const QString pad(columns(first), u' ');
    return first + u' ' + program + u' ' + options + QStringLiteral(" tcp-server PORT\n") + pad + u' ' + program
           + u' ' + options + QStringLiteral(" tcp-client HOST PORT\n") + pad + u' ' + program + u' ' + options
           + QStringLiteral(" tls-server PORT --cert FILE --key FILE\n") + pad + u' ' + program + u' ' + options
           + QStringLiteral(" tls-client HOST PORT\n") + pad + u' ' + program + u' ' + options
           + QStringLiteral(" udp LOCAL_PORT [HOST PORT]\n") + pad + u' ' + program + u' ' + options
           + QStringLiteral(" script FILE [ARGS...]\n")
           + QStringLiteral(" relay LOCAL_PORT HOST PORT\n")
           + QCoreApplication::translate("CliHelp", "オプションは '%1 --help' で表示されます。").arg(program) + u'\n';
}

QString CliHelpText()
{
    QString text = CliUsage().section(u'\n', 0, 5) + QStringLiteral("\n\n");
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
        {QStringLiteral("script FILE [ARGS...]"),
         QCoreApplication::translate("CliHelp", "Lua スクリプト FILE を実行します (ARGS は lumox.args)。出力のオプションはスクリプトが開くエントリに働きます。"
            "終了ステータスは lumox.exit のコード、最後まで実行すると 0、スクリプトのエラーは 1 です。")},
        {QStringLiteral("relay LOCAL_PORT HOST PORT"),
         QCoreApplication::translate("CliHelp", "IPv4 と IPv6 で待ち受け、接続ごとに HOST PORT へ接続して両方向を中継します。両方向の受信を書きます。"
            "-s は接続ごとにサーバへ送ります。")},
    });
    text += u'\n' + QCoreApplication::translate("CliHelp", "オプション:") + u'\n';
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
        {QStringLiteral("--workspace <FILE>"),
         QCoreApplication::translate("CliHelp", "コマンドの代わりに、ワークスペース (*.lumox) のソケットを、その設定と自動応答の規則で開きます。")},
        {QStringLiteral("--run-scripts"), QCoreApplication::translate("CliHelp", "ワークスペースのスクリプトも開始します (指定しなければ開始しません)。")},
        {QStringLiteral("--cert <FILE>"),
         QCoreApplication::translate("CliHelp", "tls-server の証明書、または tls-client がサーバに求められたときに示す証明書 (PEM、チェーン可)。")},
        {QStringLiteral("--key <FILE>"), QCoreApplication::translate("CliHelp", "--cert の秘密鍵 (PEM)。")},
        {QStringLiteral("--cafile <FILE>"),
         QCoreApplication::translate("CliHelp", "tls-client がシステムの証明書ストアに加えて信頼する CA 証明書 (PEM)。tls-server では --verify-client "
            "でクライアント証明書を確かめる CA です。")},
        {QStringLiteral("--insecure"), QCoreApplication::translate("CliHelp", "tls-client がどんなサーバ証明書も受け入れます (テスト機器向け)。")},
        {QStringLiteral("--multicast-if <NAME>"), QCoreApplication::translate("CliHelp", "マルチキャスト グループに参加するインターフェース (ip link の名前)。")},
        // Addresses, TLS details, UDP destinations and the encoding of typed texts.
        {QStringLiteral("--bind <ADDRESS>"),
         QCoreApplication::translate("CliHelp", "サーバが待ち受けるアドレス、クライアントと udp が送信元にするアドレス (IPv4 か IPv6)。")},
        {QStringLiteral("--source-port <PORT>"), QCoreApplication::translate("CliHelp", "tcp-client と tls-client の送信元ポート。")},
        {QStringLiteral("-4, -6"),
         QCoreApplication::translate("CliHelp", "IPv4 だけ、または IPv6 だけを使います (既定はサーバが両方、クライアントが HOST のアドレスのもの)。")},
        {QStringLiteral("--sni <NAME>"),
         QCoreApplication::translate("CliHelp", "tls-client が SNI で求め、サーバ証明書で確かめる名前 (既定は HOST)。")},
        {QStringLiteral("--tls-min <1.2|1.3>"), QCoreApplication::translate("CliHelp", "使う TLS の最も古い版 (既定 1.2)。")},
        {QStringLiteral("--tls-max <1.2|1.3>"), QCoreApplication::translate("CliHelp", "使う TLS の最も新しい版 (既定は最新)。")},
        {QStringLiteral("--alpn <LIST>"),
         QCoreApplication::translate("CliHelp", "ALPN のプロトコル名 (コンマ区切り): tls-client が示し、tls-server は自分の順で最初に一致したものを選びます。")},
        {QStringLiteral("--verify-client"),
         QCoreApplication::translate("CliHelp", "tls-server がクライアント証明書を求め、--cafile の CA で確かめます。証明書のない接続、確かめられない接続は拒否します。")},
        {QStringLiteral("--reply-to-sender"),
         QCoreApplication::translate("CliHelp", "udp のエコー、自動応答、送信を最後に受信したデータグラムの送信元へ送ります。HOST PORT は要らず、送信は最初の受信で始まります。")},
        {QStringLiteral("--multicast-ttl <N>"), QCoreApplication::translate("CliHelp", "マルチキャストの TTL (IPv6 はホップ数、既定 1)。")},
        {QStringLiteral("--no-multicast-loop"), QCoreApplication::translate("CliHelp", "送信したマルチキャストをこのホストのソケットに返しません。")},
        {QStringLiteral("--utf8"),
         QCoreApplication::translate("CliHelp", "-s のテキストを Shift-JIS でなく UTF-8 で送り、-m txt は受信を UTF-8 として読みます。-r の規則ファイルは変わりません。")},
        {QStringLiteral("-o, --save <FILE>"), QCoreApplication::translate("CliHelp", "受信したバイトをすべて、届いた順に FILE に書きます。")},
        {QStringLiteral("--pcap <FILE>"),
         QCoreApplication::translate("CliHelp", "すべての接続の送受信を、実行しながらパケットキャプチャ (pcapng) として FILE に書きます。")},
        {QStringLiteral("-c, --count <N>"),
         QCoreApplication::translate("CliHelp", "N レコード (1 回の読み取り、1 つのデータグラム) で終了します。相手が 2 回に分けて書いた応答は 2 レコードになりえます: "
            "応答そのものを待つには --expect を使います。")},
        {QStringLiteral("-b, --bytes <N>"), QCoreApplication::translate("CliHelp", "N バイト受信したら終了します。")},
        {QStringLiteral("--expect <TEXT>"),
         QCoreApplication::translate("CliHelp", "どれかの接続の受信に TEXT (-s と同じエスケープ付き) が現れたら終了します。読み取りの切れ目をまたいでも見つけます。")},
        {QStringLiteral("--expect-re <REGEX>"), QCoreApplication::translate("CliHelp", "--expect と同じく、受信のバイトに対する正規表現 (自動応答の規則と同じ PCRE2) で待ちます。")},
        {QStringLiteral("--expect-hex <HEX>"), QCoreApplication::translate("CliHelp", "--expect と同じく、16 進のバイト列 (?? は任意の 1 バイト) で待ちます。")},
        {QStringLiteral("-w, --timeout <SECONDS>"), QCoreApplication::translate("CliHelp", "SECONDS 秒で終了します (終了ステータス 3)。")},
        {QStringLiteral("-i, --idle-timeout <SECONDS>"), QCoreApplication::translate("CliHelp", "SECONDS 秒のあいだ何も送受信しなければ終了します (終了ステータス 3)。")},
        {QStringLiteral("--connect-timeout <SECONDS>"),
         QCoreApplication::translate("CliHelp", "tcp-client と tls-client が SECONDS 秒で接続 (TLS はハンドシェイクまで) できなければ終了します (終了ステータス 1)。")},
        {QStringLiteral("--stdin"),
         QCoreApplication::translate("CliHelp", "標準入力を届いたとおりに送信します (パイプからはそのまま、端末からは 1 行ずつ。-s と -f の後)。"
            "終わりで TCP と TLS の接続は送信側だけ閉じ (FIN)、相手が閉じるまで受信を続けます。")},
        {QStringLiteral("-v, --verbose"),
         QCoreApplication::translate("CliHelp", "待ち受けるアドレス、接続、切断 (どちらから) とリセット、TLS のバージョンと暗号、最後に合計を標準エラー出力に書きます。")},
        {QStringLiteral("-q, --quiet"), QCoreApplication::translate("CliHelp", "標準出力に何も書きません。")},
        {QStringLiteral("--lang <ja|en>"), QCoreApplication::translate("CliHelp", "メッセージとヘルプの言語: ja または en。")},
        {QStringLiteral("-h, --help"), QCoreApplication::translate("CliHelp", "このヘルプを表示します。")},
        {QStringLiteral("-V, --version"), QCoreApplication::translate("CliHelp", "バージョン情報を表示します。")},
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
    text += u'\n'
            + wrapped(QCoreApplication::translate("CliHelp", "終了ステータス: 0 終了条件を満たしたか相手が切断した、1 ネットワークまたはファイルのエラー、2 使い方の誤り、"
                         "3 --timeout か --idle-timeout が先に切れた、4 送信しきれなかった、5 -c、-b、--expect を満たす前に相手が切断した "
                         "(tcp-client、tls-client)。"),
                      0, 0);
    return text;
}
