#include "shell/strings.h"

#include <QCoreApplication>

#include <map>
#include <utility>

namespace {

using Entry = std::pair<const char *, const char *>;

const std::map<int, Entry> &table()
{
    static const std::map<int, Entry> entries = {
        {57600, {QT_TRANSLATE_NOOP("StringTable", "新規にﾌｧｲﾙを作成"), QT_TRANSLATE_NOOP("StringTable", "新規ﾌｧｲﾙ")}},
        {57601, {QT_TRANSLATE_NOOP("StringTable", "既存のﾌｧｲﾙを開く"), QT_TRANSLATE_NOOP("StringTable", "開く")}},
        {57603, {QT_TRANSLATE_NOOP("StringTable", "作業中のﾌｧｲﾙを上書きして保存"), QT_TRANSLATE_NOOP("StringTable", "保存")}},
        {57604, {QT_TRANSLATE_NOOP("StringTable", "作業中のﾌｧｲﾙを新しい名前で保存"), QT_TRANSLATE_NOOP("StringTable", "名前をつけて保存")}},
        {57606, {QT_TRANSLATE_NOOP("StringTable", "ﾌﾟﾘﾝﾀ/印刷ｵﾌﾟｼｮﾝの変更"), QT_TRANSLATE_NOOP("StringTable", "印刷設定")}},
        {57607, {QT_TRANSLATE_NOOP("StringTable", "作業中のﾌｧｲﾙを印刷"), QT_TRANSLATE_NOOP("StringTable", "印刷")}},
        {57609, {QT_TRANSLATE_NOOP("StringTable", "印刷ｲﾒｰｼﾞを表示"), QT_TRANSLATE_NOOP("StringTable", "印刷ﾌﾟﾚﾋﾞｭｰ")}},
        {57612, {QT_TRANSLATE_NOOP("StringTable", "電子ﾒｰﾙ ｼｽﾃﾑを使って、作業中の文書を送信/回覧"), QT_TRANSLATE_NOOP("StringTable", "送信")}},
        {57634, {QT_TRANSLATE_NOOP("StringTable", "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存"), QT_TRANSLATE_NOOP("StringTable", "ｺﾋﾟｰ")}},
        {57635, {QT_TRANSLATE_NOOP("StringTable", "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存"), QT_TRANSLATE_NOOP("StringTable", "切り取り")}},
        {57637, {QT_TRANSLATE_NOOP("StringTable", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け"), QT_TRANSLATE_NOOP("StringTable", "貼り付け")}},
        {57643, {QT_TRANSLATE_NOOP("StringTable", "直前に行った動作を元に戻す"), QT_TRANSLATE_NOOP("StringTable", "元に戻す")}},
        {57664, {QT_TRANSLATE_NOOP("StringTable", "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示"), QT_TRANSLATE_NOOP("StringTable", "ﾊﾞｰｼﾞｮﾝ情報")}},
        {57665, {QT_TRANSLATE_NOOP("StringTable", "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示"), QT_TRANSLATE_NOOP("StringTable", "終了")}},
        {57680, {QT_TRANSLATE_NOOP("StringTable", "次のｳｨﾝﾄﾞｳに切り替える"), QT_TRANSLATE_NOOP("StringTable", "次のﾍﾟｲﾝ")}},
        {57681, {QT_TRANSLATE_NOOP("StringTable", "前のｳｨﾝﾄﾞｳに切り替える"), QT_TRANSLATE_NOOP("StringTable", "前のﾍﾟｲﾝ")}},
        {59392, {QT_TRANSLATE_NOOP("StringTable", "ﾂｰﾙ ﾊﾞｰの 表示/非表示"), QT_TRANSLATE_NOOP("StringTable", "ﾂｰﾙ ﾊﾞｰの表示切り替え")}},
        {59393, {QT_TRANSLATE_NOOP("StringTable", "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示"), QT_TRANSLATE_NOOP("StringTable", "ｽﾃｰﾀｽ ﾊﾞｰの表示切り替え")}},
        {32771, {QT_TRANSLATE_NOOP("StringTable", "ﾈｯﾄﾜｰｸｱﾀﾞﾌﾟﾀ情報を取得します"), QT_TRANSLATE_NOOP("StringTable", "ﾈｯﾄﾜｰｸｱﾀﾞﾌﾟﾀ情報")}},
        {32772, {QT_TRANSLATE_NOOP("StringTable", "表示ﾓｰﾄﾞ： ﾍｷｻ(16進変換)"), QT_TRANSLATE_NOOP("StringTable", "表示ﾓｰﾄﾞ： ﾍｷｻ(16進)変換")}},
        {32773, {QT_TRANSLATE_NOOP("StringTable", "表示ﾓｰﾄﾞ： ｷｬﾗｸﾀ変換 (制御文字、図形文字、HEX)"), QT_TRANSLATE_NOOP("StringTable", "表示ﾓｰﾄﾞ： ｷｬﾗｸﾀ変換 (制御文字･･･)")}},
        {32774, {QT_TRANSLATE_NOOP("StringTable", "表示ﾓｰﾄﾞ： ﾃｷｽﾄ変換 (0x00 は ･ に変換)"), QT_TRANSLATE_NOOP("StringTable", "表示ﾓｰﾄﾞ： ﾃｷｽﾄ変換")}},
        {32775, {QT_TRANSLATE_NOOP("StringTable", "表示ﾓｰﾄﾞ： ﾃｷｽﾄ変換２(0x00 → ･ , 対応ｷｬﾗｸﾀがないｺｰﾄﾞ → * )"), QT_TRANSLATE_NOOP("StringTable", "表示ﾓｰﾄﾞ： ﾃｷｽﾄ変換２")}},
        {32776, {QT_TRANSLATE_NOOP("StringTable", "ﾒｲﾝｳｨﾝﾄﾞｳ ｸﾘｱ"), QT_TRANSLATE_NOOP("StringTable", "ﾒｲﾝｳｨﾝﾄﾞｳ ｸﾘｱ")}},
        {32777, {QT_TRANSLATE_NOOP("StringTable", "ｻﾌﾞｳｨﾝﾄﾞｳ　ｸﾘｱ"), QT_TRANSLATE_NOOP("StringTable", "ｻﾌﾞｳｨﾝﾄﾞｳ　ｸﾘｱ")}},
        {32786, {QT_TRANSLATE_NOOP("StringTable", "送信指示ﾀﾞｲｱﾛｸﾞを開きます"), QT_TRANSLATE_NOOP("StringTable", "送信指示ﾀﾞｲｱﾛｸﾞ")}},
        {32789, {QT_TRANSLATE_NOOP("StringTable", "ﾃﾞｰﾀ受信時、受信ｿｹｯﾄ画面への切り替えを禁止します"), QT_TRANSLATE_NOOP("StringTable", "画面切替禁止")}},
        {32790, {QT_TRANSLATE_NOOP("StringTable", "ﾏｼﾞｯｸﾊﾟｹｯﾄを送信します"), QT_TRANSLATE_NOOP("StringTable", "ﾏｼﾞｯｸﾊﾟｹｯﾄ送信")}},
        {32795, {QT_TRANSLATE_NOOP("StringTable", "Ping Packetを送信します"), QT_TRANSLATE_NOOP("StringTable", "Ping Packet送信")}},
        {32890, {QT_TRANSLATE_NOOP("StringTable", "受信ﾃﾞｰﾀからﾊﾞｲﾄ列を検索します"), QT_TRANSLATE_NOOP("StringTable", "検索")}},
        {32891, {QT_TRANSLATE_NOOP("StringTable", "次の一致を検索します"), QT_TRANSLATE_NOOP("StringTable", "次を検索")}},
        {32892, {QT_TRANSLATE_NOOP("StringTable", "前の一致を検索します"), QT_TRANSLATE_NOOP("StringTable", "前を検索")}},
        {32850, {QT_TRANSLATE_NOOP("StringTable", "現在のｿｹｯﾄの送信待ちのﾃﾞｰﾀを破棄します"), QT_TRANSLATE_NOOP("StringTable", "送信中止")}},
        {32797, {QT_TRANSLATE_NOOP("StringTable", "受信ﾃﾞｰﾀをﾌｧｲﾙに保存します (受信したﾊﾞｲﾄまたは表示ﾓｰﾄﾞのﾃｷｽﾄ)"), QT_TRANSLATE_NOOP("StringTable", "受信ﾃﾞｰﾀの保存")}},
        {32798, {QT_TRANSLATE_NOOP("StringTable", "受信ﾃﾞｰﾀの各ﾚｺｰﾄﾞに受信時刻とﾊﾞｲﾄ数を表示します"), QT_TRANSLATE_NOOP("StringTable", "ﾀｲﾑｽﾀﾝﾌﾟ表示")}},
        {32802, {QT_TRANSLATE_NOOP("StringTable", "受信ﾃﾞｰﾀに規則で自動応答します"), QT_TRANSLATE_NOOP("StringTable", "自動応答")}},
        {32803, {QT_TRANSLATE_NOOP("StringTable", "送信を一定間隔で繰り返します"), QT_TRANSLATE_NOOP("StringTable", "繰り返し送信")}},
        {32905, {QT_TRANSLATE_NOOP("StringTable", "Lua スクリプトを実行し、停止します"), QT_TRANSLATE_NOOP("StringTable", "スクリプト")}},
        {32880, {QT_TRANSLATE_NOOP("StringTable", "続けて届いた受信を１ﾚｺｰﾄﾞとする間隔を設定します"), QT_TRANSLATE_NOOP("StringTable", "ﾌﾚｰﾑ間隔")}},
        {32830, {QT_TRANSLATE_NOOP("StringTable", "TXT ﾓｰﾄﾞの受信ﾃﾞｰﾀを Shift-JIS (CP932) の文字として表示します"), QT_TRANSLATE_NOOP("StringTable", "ﾃｷｽﾄ表示 CP932")}},
        {32831, {QT_TRANSLATE_NOOP("StringTable", "TXT ﾓｰﾄﾞの受信ﾃﾞｰﾀを UTF-8 の文字として表示します"), QT_TRANSLATE_NOOP("StringTable", "ﾃｷｽﾄ表示 UTF-8")}},
        {32876, {QT_TRANSLATE_NOOP("StringTable", "表示中の閉じた接続の受信ﾃﾞｰﾀを破棄します"), QT_TRANSLATE_NOOP("StringTable", "破棄")}},
        {32877, {QT_TRANSLATE_NOOP("StringTable", "閉じた接続の受信ﾃﾞｰﾀの表示と破棄"), QT_TRANSLATE_NOOP("StringTable", "閉じた接続の受信ﾃﾞｰﾀ")}},
        {32878, {QT_TRANSLATE_NOOP("StringTable", "閉じた接続の受信ﾃﾞｰﾀをすべて破棄します"), QT_TRANSLATE_NOOP("StringTable", "すべて破棄")}},
        {32796, {QT_TRANSLATE_NOOP("StringTable", "Hex　ｺｰﾄﾞ　変換表示 (選択した部分をHex Codeに変換します)"), QT_TRANSLATE_NOOP("StringTable", "Hex　ｺｰﾄ ﾞ変換表示")}},
        {32840, {QT_TRANSLATE_NOOP("StringTable", "TLS の証明書と鍵、サーバー証明書の検証を設定します"), QT_TRANSLATE_NOOP("StringTable", "TLS 設定")}},
        {32841, {QT_TRANSLATE_NOOP("StringTable", "マルチキャストのインターフェース、TTL、ループバックを設定します"), QT_TRANSLATE_NOOP("StringTable", "マルチキャスト設定")}},
        {32910, {QT_TRANSLATE_NOOP("StringTable", "保存したﾌﾚｰﾑを送るﾊﾟﾈﾙを表示します"), QT_TRANSLATE_NOOP("StringTable", "ﾌﾚｰﾑ送信ﾊﾟﾈﾙ")}},
        {32911, {QT_TRANSLATE_NOOP("StringTable", "ﾜｰｸｽﾍﾟｰｽのｿｹｯﾄ、規則、ﾌﾚｰﾑを開きます"), QT_TRANSLATE_NOOP("StringTable", "ﾜｰｸｽﾍﾟｰｽを開く")}},
        {32912, {QT_TRANSLATE_NOOP("StringTable", "ｿｹｯﾄ、規則、ﾌﾚｰﾑをﾜｰｸｽﾍﾟｰｽに保存します"), QT_TRANSLATE_NOOP("StringTable", "ﾜｰｸｽﾍﾟｰｽの保存")}},
        {32913, {QT_TRANSLATE_NOOP("StringTable", "接続が切れたら再接続します"), QT_TRANSLATE_NOOP("StringTable", "再接続")}},
        {1004, {QT_TRANSLATE_NOOP("StringTable", "ﾎｽﾄPCﾎﾟｰﾄ番号を入力"), QT_TRANSLATE_NOOP("StringTable", "ﾎｽﾄPCﾎﾟｰﾄ番号")}},
        {1005, {QT_TRANSLATE_NOOP("StringTable", "ｿｹｯﾄの生成"), QT_TRANSLATE_NOOP("StringTable", "ｿｹｯﾄの生成")}},
        {1006, {QT_TRANSLATE_NOOP("StringTable", "ﾎｽﾄPCのIPｱﾄﾞﾚｽまたはPC名を入力"), QT_TRANSLATE_NOOP("StringTable", "ﾎｽﾄのIPｱﾄﾞﾚｽまたはPC名")}},
        {1007, {QT_TRANSLATE_NOOP("StringTable", "ｿｹｯﾄﾀｲﾌﾟの選択"), QT_TRANSLATE_NOOP("StringTable", "ｿｹｯﾄﾀｲﾌﾟの選択")}},
        {1008, {QT_TRANSLATE_NOOP("StringTable", "ﾛｰｶﾙPCﾎﾟｰﾄ番号を入力"), QT_TRANSLATE_NOOP("StringTable", "ﾛｰｶﾙPCﾎﾟｰﾄ番号")}},
    };
    return entries;
}

} // namespace

QString CommandPrompt(int id)
{
    if (id >= 57616 && id <= 57631)
        return QCoreApplication::translate("StringTable", "指定のﾌｧｲﾙを開く");
    if (id >= 32860 && id <= 32875)
        return QCoreApplication::translate("StringTable", "閉じた接続の受信ﾃﾞｰﾀを表示 (読み取り専用)");
    const auto it = table().find(id);
    return it == table().end() ? QString() : QCoreApplication::translate("StringTable", it->second.first);
}

// Takes the second text of the row: 57607 gives "印刷" here and "作業中のﾌｧｲﾙを印刷" from CommandPrompt.
QString CommandTip(int id)
{
    const auto it = table().find(id);
    return it == table().end() ? QString() : QCoreApplication::translate("StringTable", it->second.second);
}

QString IdleMessage() { return QCoreApplication::translate("StringTable", "ﾚﾃﾞｨ"); }

QString ReceiveLengthLabel()
{
    // The 21 spaces are added after translation, so a translated label keeps the same spare room
    // behind it. The untranslated label has 14 characters, which makes 35 in all. CStatusPanes
    // measures this whole string for the fixed width of pane 1, so fewer spaces would leave less
    // room for the received length.
    return QCoreApplication::translate("StringTable", "　Recive Length") + QString(21, QLatin1Char(' '));
}
