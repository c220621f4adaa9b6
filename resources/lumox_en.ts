<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Lumox のﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>About Lumox</translation>
    </message>
    <message>
        <source>Lumox Version 1.0</source>
        <translation>Lumox Version 1.0</translation>
    </message>
    <message>
        <source>Copyright (C) 2024 Lumox developers</source>
        <translation>Copyright (C) 2024 Lumox developers</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CAdapterInfoDlg</name>
    <message>
        <source>ﾈｯﾄﾜｰｸｱﾀﾞﾌﾟﾀ情報</source>
        <translation>Network Adapter Information</translation>
    </message>
    <message>
        <source>    PC Name ：</source>
        <translation>    Host name:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IPｱﾄﾞﾚｽ</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>ｲﾝﾀｰﾌｪｰｽ情報</source>
        <translation>Interface Details</translation>
    </message>
    <message>
        <source>Index = 		%1 </source>
        <translation>Index =		%1</translation>
    </message>
    <message>
        <source>Type =  		%1 : %2</source>
        <translation>Type =		%1: %2</translation>
    </message>
    <message>
        <source>Mtu  =  		%1 Bytes</source>
        <translation>MTU =		%1 bytes</translation>
    </message>
    <message>
        <source>Speed =  		%1 (Bits/Sec)</source>
        <translation>Speed =		%1 bit/s</translation>
    </message>
    <message>
        <source>SubNetMask = 	%1 </source>
        <translation>Subnet Mask =	%1</translation>
    </message>
    <message>
        <source>BroadCastAddr =	%1 </source>
        <translation>Broadcast =	%1</translation>
    </message>
    <message>
        <source>MacAddress =   	%1 </source>
        <translation>MAC Address =	%1</translation>
    </message>
</context>
<context>
    <name>CAutoReply</name>
    <message>
        <source>遅延は 0 から 60000 ms までです</source>
        <translation>The delay is 0 to 60000 ms</translation>
    </message>
    <message>
        <source>パターンが空です</source>
        <translation>The pattern is empty</translation>
    </message>
    <message>
        <source>HEX パターンは 2 桁の 16 進数か ?? の並びです</source>
        <translation>A HEX pattern is a row of two-digit hex numbers or ??</translation>
    </message>
    <message>
        <source>正規表現の誤り (位置 %1): %2</source>
        <translation>Regular expression error (offset %1): %2</translation>
    </message>
</context>
<context>
    <name>CAutoReplyDlg</name>
    <message>
        <source>完全一致</source>
        <translation>Exact</translation>
    </message>
    <message>
        <source>含む</source>
        <translation>Contains</translation>
    </message>
    <message>
        <source>正規表現</source>
        <translation>Regex</translation>
    </message>
    <message>
        <source>自動応答</source>
        <translation>Auto Reply</translation>
    </message>
    <message>
        <source>有効</source>
        <translation>On</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>照合</source>
        <translation>Match</translation>
    </message>
    <message>
        <source>パターン</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>応答</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>遅延(ms)</source>
        <translation>Delay (ms)</translation>
    </message>
    <message>
        <source>範囲</source>
        <translation>Scope</translation>
    </message>
    <message>
        <source>ﾎﾟｰﾄ</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>ﾋｯﾄ数</source>
        <translation>Hits</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>上へ</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>下へ</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>ｲﾝﾎﾟｰﾄ...</source>
        <translation>Import...</translation>
    </message>
    <message>
        <source>ｴｸｽﾎﾟｰﾄ...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>規則 %1</source>
        <translation>Rule %1</translation>
    </message>
    <message>
        <source>全ｿｹｯﾄ</source>
        <translation>All sockets</translation>
    </message>
    <message>
        <source>ﾛｰｶﾙﾎﾟｰﾄ</source>
        <translation>Local port</translation>
    </message>
    <message>
        <source>規則のｲﾝﾎﾟｰﾄ</source>
        <translation>Import Rules</translation>
    </message>
    <message>
        <source>規則ﾌｧｲﾙ (*.json)</source>
        <translation>Rules files (*.json)</translation>
    </message>
    <message>
        <source>規則のｴｸｽﾎﾟｰﾄ</source>
        <translation>Export Rules</translation>
    </message>
    <message>
        <source>規則 %1 は使えません　　

 %2</source>
        <translation>Rule %1 cannot be used  

 %2</translation>
    </message>
    <message>
        <source>両方</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>ｸﾗｲｱﾝﾄから</source>
        <translation>From client</translation>
    </message>
    <message>
        <source>ｻｰﾊﾞから</source>
        <translation>From server</translation>
    </message>
    <message>
        <source>置換</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>破棄</source>
        <translation>Drop</translation>
    </message>
    <message>
        <source>遅延</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>動作</source>
        <translation>Action</translation>
    </message>
</context>
<context>
    <name>CAutoReplyEngine</name>
    <message>
        <source>自動応答の規則 %1「%2」は照合の上限に達しました。この規則は受信データの一部を照合できません。</source>
        <translation>Auto reply rule %1 "%2" reached its match limit. This rule cannot match part of the received data.</translation>
    </message>
</context>
<context>
    <name>CAutoReplyFile</name>
    <message>
        <source>自動応答の規則ファイルを読めません　　

 %1 (%2 行目)
 %3</source>
        <translation>Cannot read the auto reply rules file  

 %1 (line %2)
 %3</translation>
    </message>
    <message>
        <source>最上位が JSON オブジェクトではありません</source>
        <translation>The top level is not a JSON object</translation>
    </message>
    <message>
        <source>"version" がありません</source>
        <translation>"version" is missing</translation>
    </message>
    <message>
        <source>この版 (%1) の規則ファイルは読めません</source>
        <translation>Rules files of this version (%1) cannot be read</translation>
    </message>
    <message>
        <source>"rules" が配列ではありません</source>
        <translation>"rules" is not an array</translation>
    </message>
    <message>
        <source>規則 %1 がオブジェクトではありません</source>
        <translation>Rule %1 is not an object</translation>
    </message>
    <message>
        <source>規則 %1: "match" は exact, contains, regex, hex のどれかです</source>
        <translation>Rule %1: "match" is one of exact, contains, regex, hex</translation>
    </message>
    <message>
        <source>規則 %1: "delay" が数ではありません</source>
        <translation>Rule %1: "delay" is not a number</translation>
    </message>
    <message>
        <source>規則 %1: "kind" はソケットの種類の名前です</source>
        <translation>Rule %1: "kind" is the name of a socket kind</translation>
    </message>
    <message>
        <source>規則 %1: "port" は 0 から 65535 です</source>
        <translation>Rule %1: "port" is 0 to 65535</translation>
    </message>
    <message>
        <source>規則 %1: "scope" は all, kind, port のどれかです</source>
        <translation>Rule %1: "scope" is one of all, kind, port</translation>
    </message>
    <message>
        <source>規則 %1: %2</source>
        <translation>Rule %1: %2</translation>
    </message>
    <message>
        <source>自動応答の規則ファイルを読めません　　

 %1 (1 行目)
 %2</source>
        <translation>Cannot read the auto reply rules file  

 %1 (line 1)
 %2</translation>
    </message>
    <message>
        <source>自動応答の規則ファイルに書き込めません　　

 %1
 %2</source>
        <translation>Cannot write the auto reply rules file  

 %1
 %2</translation>
    </message>
    <message>
        <source>%1 は通常のﾌｧｲﾙではありません。
自動応答の規則は読み込まれません。</source>
        <translation>%1 is not a regular file.
Automatic-reply rules are not loaded.</translation>
    </message>
    <message>
        <source>この版 (%1) の規則ファイルは読めません (読めるのは版 %2 まで。新しい Lumox で書かれたファイルです)</source>
        <translation>Rules files of this version (%1) cannot be read (this Lumox reads up to version %2; the file was written by a newer one)</translation>
    </message>
    <message>
        <source>規則 %1: "direction" は any, from-client, from-server のどれかです</source>
        <translation>Rule %1: "direction" is one of any, from-client, from-server</translation>
    </message>
    <message>
        <source>規則 %1: "action" は reply, replace, drop, delay のどれかです</source>
        <translation>Rule %1: "action" is one of reply, replace, drop, delay</translation>
    </message>
</context>
<context>
    <name>CAutoReplyService</name>
    <message>
        <source>自動応答  送信エラー</source>
        <translation>Auto reply: send error</translation>
    </message>
    <message>
        <source>自動応答  %1 Byte  送信しました </source>
        <translation>Auto reply: %1 bytes sent</translation>
    </message>
    <message>
        <source>規則ファイルは読めなかったため書き換えません。規則はこの実行の間だけ使われます　　

 %1</source>
        <translation>The rules file could not be read, so it is not written over. The rules are used for this run only  

 %1</translation>
    </message>
</context>
<context>
    <name>CCaptureMenu</name>
    <message>
        <source>閉じた接続の受信データ</source>
        <translation>Closed Connections' Data</translation>
    </message>
    <message>
        <source>破棄</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>すべて破棄</source>
        <translation>Discard All</translation>
    </message>
    <message>
        <source>閉じた接続の受信データは新しい %1 件まで保持します。古いものを破棄しました: %2</source>
        <translation>Only the %1 newest closed connections' data are kept. Discarded the oldest: %2</translation>
    </message>
    <message>
        <source>閉じた接続の送信ﾃｷｽﾄは保存されていません。破棄しますか?</source>
        <translation>The send text of a closed connection has not been saved. Discard it?</translation>
    </message>
</context>
<context>
    <name>CCliRunner</name>
    <message>
        <source>保存ファイルを開けません: %1 (%2)</source>
        <translation>Cannot open the save file: %1 (%2)</translation>
    </message>
    <message>
        <source>保存ファイルに書き込めません: %1 (%2)</source>
        <translation>Cannot write the save file: %1 (%2)</translation>
    </message>
    <message>
        <source>標準出力に書き込めません (%1)</source>
        <translation>Cannot write to the standard output (%1)</translation>
    </message>
    <message>
        <source>送信できなかったデータ: %1 Byte</source>
        <translation>Bytes not sent: %1</translation>
    </message>
    <message>
        <source>自動応答の規則ファイルがありません: %1</source>
        <translation>The auto reply rules file is not there: %1</translation>
    </message>
    <message>
        <source>自動応答の規則 %1 は使えません: %2</source>
        <translation>Auto reply rule %1 cannot be used: %2</translation>
    </message>
    <message>
        <source>ホストが見つかりません: %1</source>
        <translation>Host not found: %1</translation>
    </message>
    <message>
        <source>送信できませんでした: %1 (%2)</source>
        <translation>Could not send: %1 (%2)</translation>
    </message>
    <message>
        <source>送信できませんでした (%1)</source>
        <translation>Could not send (%1)</translation>
    </message>
    <message>
        <source>キャプチャ ファイルを開けません: %1 (%2)</source>
        <translation>Cannot open the capture file: %1 (%2)</translation>
    </message>
    <message>
        <source>キャプチャ ファイルに書き込めません: %1 (%2)</source>
        <translation>Cannot write the capture file: %1 (%2)</translation>
    </message>
    <message>
        <source>%1 には IPv%2 のアドレスがありません</source>
        <translation>%1 has no IPv%2 address</translation>
    </message>
    <message>
        <source>--bind のアドレス %1 と %2 のアドレス ファミリーが違います</source>
        <translation>The --bind address %1 and %2 are of different address families</translation>
    </message>
    <message>
        <source>ワークスペースのソケットを開けません: %1</source>
        <translation>Cannot open a workspace socket: %1</translation>
    </message>
    <message>
        <source>スクリプトはこの版では開始できません</source>
        <translation>scripts cannot be started in this build</translation>
    </message>
    <message>
        <source>ワークスペースのスクリプトは開始しません (--run-scripts で開始します): %1</source>
        <translation>Workspace script not started (--run-scripts starts it): %1</translation>
    </message>
    <message>
        <source>スクリプトを開始できません: %1 (%2)</source>
        <translation>Cannot start the script: %1 (%2)</translation>
    </message>
    <message>
        <source>%1 で待ち受けています</source>
        <translation>Listening on %1</translation>
    </message>
    <message>
        <source>%1 で受信します</source>
        <translation>Receiving on %1</translation>
    </message>
    <message>
        <source>%1 秒間、送受信がありませんでした</source>
        <translation>Nothing sent or received for %1 seconds</translation>
    </message>
    <message>
        <source>%1:%2 に接続できません: %3 秒で時間切れになりました</source>
        <translation>Cannot connect to %1:%2: timed out after %3 seconds</translation>
    </message>
    <message>
        <source>終了条件 (-c, -b, --expect) を満たす前に相手が接続を閉じました</source>
        <translation>The peer closed before the stop condition (-c, -b, --expect) was met</translation>
    </message>
    <message>
        <source>標準入力を読めません (%1)</source>
        <translation>Cannot read the standard input (%1)</translation>
    </message>
    <message>
        <source>標準入力の終わり: %1 への送信を閉じました</source>
        <translation>End of the standard input: sending to %1 closed</translation>
    </message>
    <message>
        <source>%1 からの接続を受け付けました (%2)</source>
        <translation>Accepted a connection from %1 (on %2)</translation>
    </message>
    <message>
        <source>%1 に接続しました (%2 から)</source>
        <translation>Connected to %1 (from %2)</translation>
    </message>
    <message>
        <source>TLS: %1、%2</source>
        <translation>TLS: %1, %2</translation>
    </message>
    <message>
        <source>%1 が接続を閉じました</source>
        <translation>%1 closed the connection</translation>
    </message>
    <message>
        <source>%1 との接続がリセットされました</source>
        <translation>The connection with %1 was reset</translation>
    </message>
    <message>
        <source>%1 との接続を閉じました</source>
        <translation>Closed the connection with %1</translation>
    </message>
    <message>
        <source>--expect-re の正規表現が照合の上限に達し、受信の一部は調べていません</source>
        <translation>The --expect-re expression reached its match limit: part of what was received was not searched</translation>
    </message>
    <message>
        <source>合計: 受信 %1 レコード、%2 Byte、送信 %3 Byte</source>
        <translation>Totals: received %1 records, %2 bytes; sent %3 bytes</translation>
    </message>
</context>
<context>
    <name>CCommSocket</name>
    <message>
        <source>Invalied Port No !! 

Input Port No ( %1 ～ %2 )  </source>
        <translation>Invalid port number.

Enter a port number from %1 to %2.</translation>
    </message>
    <message>
        <source> %1  Error (code = %2)  </source>
        <translation> %1  Error (code = %2)  </translation>
    </message>
    <message>
        <source>TCP Server Socket Open</source>
        <translation>TCP Server Socket Open</translation>
    </message>
    <message>
        <source>TCP Client Socket Open</source>
        <translation>TCP Client Socket Open</translation>
    </message>
    <message>
        <source>UDP Server Socket Open</source>
        <translation>UDP Server Socket Open</translation>
    </message>
    <message>
        <source>UDP Broadcast Open</source>
        <translation>UDP Broadcast Open</translation>
    </message>
    <message>
        <source>RAW Ping Socket Open</source>
        <translation>RAW Ping Socket Open</translation>
    </message>
    <message>
        <source>TCP Client Connect Error !!   

 IP= %1   Port= %2   </source>
        <translation>TCP Client Connect Error !!   

 IP= %1   Port= %2   </translation>
    </message>
    <message>
        <source>送信待ちのデータが上限を超えるため送信できません　　

 送信待ち= %1 Byte   今回= %2 Byte   上限= %3 Byte   </source>
        <translation>Cannot send: the data waiting to be sent would pass the limit

 Waiting: %1 bytes   This send: %2 bytes   Limit: %3 bytes</translation>
    </message>
    <message>
        <source>送信が終わる前に接続が終了しました　　

 未送信= %1 Byte   IP= %2   Port= %3   </source>
        <translation>The connection ended before the send finished

 Not sent: %1 bytes   IP: %2   Port: %3</translation>
    </message>
    <message>
        <source>送信が終わる前にユーザーが削除しました　　

 未送信= %1 Byte   IP= %2   Port= %3   </source>
        <translation>Deleted by the user before the send finished

 Not sent: %1 bytes   IP: %2   Port: %3</translation>
    </message>
    <message>
        <source> %1  Error  

 %2  </source>
        <translation> %1  Error  

 %2  </translation>
    </message>
    <message>
        <source>TLS Server Socket Open</source>
        <translation>TLS Server Socket Open</translation>
    </message>
    <message>
        <source>証明書ファイルと鍵ファイルの両方を指定してください</source>
        <translation>Give both a certificate file and a key file</translation>
    </message>
    <message>
        <source>TLS Client Socket Open</source>
        <translation>TLS Client Socket Open</translation>
    </message>
    <message>
        <source>そのインターフェースがないか、グループへの経路がありません</source>
        <translation>No such interface, or no route to the group</translation>
    </message>
    <message>
        <source>(システムが選択)</source>
        <translation>(system's choice)</translation>
    </message>
    <message>
        <source>マルチキャスト グループに参加できません   

 グループ= %1   インターフェース= %2   
 %3 (code = %4)   </source>
        <translation>Cannot join the multicast group   

 Group= %1   Interface= %2   
 %3 (code = %4)   </translation>
    </message>
    <message>
        <source>IP= %1   Port= %2</source>
        <translation>IP= %1   Port= %2</translation>
    </message>
    <message>
        <source>TLS Handshake Error !!   

 %1   

 理由= %2   
 相手の証明書 SHA-256= %3   </source>
        <translation>TLS Handshake Error !!   

 %1   

 Reason= %2   
 Peer certificate SHA-256= %3   </translation>
    </message>
    <message>
        <source>(なし)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>%1 エラー: %2</source>
        <translation>%1 Error: %2</translation>
    </message>
    <message>
        <source>%1 エラー: %2 (%3)</source>
        <translation>%1 Error: %2 (%3)</translation>
    </message>
    <message>
        <source>ポート %1</source>
        <translation>port %1</translation>
    </message>
    <message>
        <source>%1。%2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>TCP Client Connect</source>
        <translation>TCP Client Connect</translation>
    </message>
    <message>
        <source>送信待ちのデータが上限を超えるため送信できません: %1 (送信待ち %2 Byte、今回 %3 Byte、上限 %4 Byte)</source>
        <translation>Cannot send, the data waiting to be sent would pass the limit: %1 (waiting %2 bytes, this send %3 bytes, limit %4 bytes)</translation>
    </message>
    <message>
        <source>送信が終わる前にユーザーが削除しました: %1 (未送信 %2 Byte)</source>
        <translation>Deleted by the user before the send finished: %1 (%2 bytes not sent)</translation>
    </message>
    <message>
        <source>送信が終わる前に接続が終了しました: %1 (未送信 %2 Byte)</source>
        <translation>The connection ended before the send finished: %1 (%2 bytes not sent)</translation>
    </message>
    <message>
        <source>ポート番号が正しくありません: %1 (%2 ～ %3)</source>
        <translation>Invalid port number: %1 (%2 to %3)</translation>
    </message>
    <message>
        <source>マルチキャスト グループに参加できません: %1 (インターフェース %2: %3)</source>
        <translation>Cannot join the multicast group: %1 (interface %2: %3)</translation>
    </message>
    <message>
        <source>TLS Handshake</source>
        <translation>TLS Handshake</translation>
    </message>
    <message>
        <source>相手が受け取りを確認する前に接続が終了しました　　

 送信済み・相手の確認なし= %1 Byte   IP= %2   Port= %3   </source>
        <translation>The connection ended before the peer confirmed receipt

 Sent, not confirmed by the peer: %1 bytes   IP: %2   Port: %3</translation>
    </message>
    <message>
        <source>送信が終わる前にユーザーが削除しました　　

 未送信= %1 Byte   送信済み・相手の確認なし= %2 Byte   IP= %3   Port= %4   </source>
        <translation>Deleted by the user before the send finished

 Not sent: %1 bytes   Sent, not confirmed by the peer: %2 bytes   IP: %3   Port: %4</translation>
    </message>
    <message>
        <source>送信が終わる前に接続が終了しました　　

 未送信= %1 Byte   送信済み・相手の確認なし= %2 Byte   IP= %3   Port= %4   </source>
        <translation>The connection ended before the send finished

 Not sent: %1 bytes   Sent, not confirmed by the peer: %2 bytes   IP: %3   Port: %4</translation>
    </message>
    <message>
        <source>相手が受け取りを確認する前に接続が終了しました: %1 (送信済み・相手の確認なし %2 Byte)</source>
        <translation>The connection ended before the peer confirmed receipt: %1 (Sent, not confirmed by the peer: %2 bytes)</translation>
    </message>
    <message>
        <source>送信が終わる前にユーザーが削除しました: %1 (未送信 %2 Byte、送信済み・相手の確認なし %3 Byte)</source>
        <translation>Deleted by the user before the send finished: %1 (%2 bytes not sent; sent, not confirmed by the peer: %3 bytes)</translation>
    </message>
    <message>
        <source>送信が終わる前に接続が終了しました: %1 (未送信 %2 Byte、送信済み・相手の確認なし %3 Byte)</source>
        <translation>The connection ended before the send finished: %1 (%2 bytes not sent; sent, not confirmed by the peer: %3 bytes)</translation>
    </message>
    <message>
        <source>%1、相手の証明書 SHA-256: %2</source>
        <translation>%1, peer certificate SHA-256: %2</translation>
    </message>
    <message>
        <source>TCP Client Reconnect Error !!   

 IP= %1   Port= %2   
 %3 回試みました   </source>
        <translation>TCP Client Reconnect Error !!   

 IP= %1   Port= %2   
 %3 attempts made   </translation>
    </message>
    <message>
        <source>TCP Client Reconnect</source>
        <translation>TCP Client Reconnect</translation>
    </message>
    <message>
        <source>%1 回試みました</source>
        <translation>%1 attempts made</translation>
    </message>
    <message>
        <source>TCP Relay Socket Open</source>
        <translation>TCP Relay Socket Open</translation>
    </message>
    <message>
        <source>TLS Relay Socket Open</source>
        <translation>TLS Relay Socket Open</translation>
    </message>
    <message>
        <source>UDP Relay Socket Open</source>
        <translation>UDP Relay Socket Open</translation>
    </message>
    <message>
        <source>TLS Accept</source>
        <translation>TLS Accept</translation>
    </message>
    <message>
        <source>TLS Client</source>
        <translation>TLS Client</translation>
    </message>
    <message>
        <source>%1 Error !!   

 %2   

 理由= %3   </source>
        <translation>%1 Error !!   

 %2   

 Reason= %3   </translation>
    </message>
</context>
<context>
    <name>CFindBar</name>
    <message>
        <source>検索する文字列 (&lt;STX&gt; &lt;0d&gt;) または HEX (0D 0A ?? 03)</source>
        <translation>Text to find (&lt;STX&gt; &lt;0d&gt;) or HEX (0D 0A ?? 03)</translation>
    </message>
    <message>
        <source>HEX</source>
        <translation>HEX</translation>
    </message>
    <message>
        <source>大文字と小文字を区別</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>次を検索</source>
        <translation>Find Next</translation>
    </message>
    <message>
        <source>前を検索</source>
        <translation>Find Previous</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>CP932 で表せない文字があります。</source>
        <translation>A character cannot be written in CP932.</translation>
    </message>
    <message>
        <source>検索する文字列を入力してください。</source>
        <translation>Type what to find.</translation>
    </message>
    <message>
        <source>16進数ではない文字があります。</source>
        <translation>A character is not a hex digit.</translation>
    </message>
    <message>
        <source>16進数の桁数が奇数です。</source>
        <translation>An odd number of hex digits.</translation>
    </message>
    <message>
        <source>不明なコード名です: %1</source>
        <translation>Unknown escape name: %1</translation>
    </message>
    <message>
        <source>見つかりません。</source>
        <translation>No match found.</translation>
    </message>
    <message>
        <source>末尾まで検索したので、先頭から検索しました。</source>
        <translation>Reached the end; searched on from the start.</translation>
    </message>
    <message>
        <source>先頭まで検索したので、末尾から検索しました。</source>
        <translation>Reached the start; searched on from the end.</translation>
    </message>
    <message>
        <source>検索を中止しました。</source>
        <translation>Search cancelled.</translation>
    </message>
</context>
<context>
    <name>CFrameGapDlg</name>
    <message>
        <source>ﾌﾚｰﾑ間隔</source>
        <translation>Frame Gap</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑ間隔(ms)</source>
        <translation>Frame gap (ms)</translation>
    </message>
    <message>
        <source>この間隔内に続く受信を１ﾚｺｰﾄﾞにします
0: 受信ごとに１ﾚｺｰﾄﾞ</source>
        <translation>Reads that follow within this gap make one record
0: every read is a record</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CFramePanel</name>
    <message>
        <source>ﾌﾚｰﾑ送信ﾊﾟﾈﾙ</source>
        <translation>Frame Panel</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑ</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>ｷｰ</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>追加...</source>
        <translation>Add...</translation>
    </message>
    <message>
        <source>編集...</source>
        <translation>Edit...</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>上へ</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>下へ</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>読込...</source>
        <translation>Import...</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑの読込</source>
        <translation>Import Frames</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑ (*.json)</source>
        <translation>Frames (*.json)</translation>
    </message>
    <message>
        <source>書出...</source>
        <translation>Export...</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑの書出</source>
        <translation>Export Frames</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑのﾌｧｲﾙは読めなかったため書き換えません。変更はこの実行の間だけ使われます</source>
        <translation>The frames file could not be read and is not written over. Changes are used in this run only.</translation>
    </message>
    <message>
        <source>送信エラー</source>
        <translation>Send error</translation>
    </message>
    <message>
        <source>%1   %2 Byte  送信しました </source>
        <translation>%1   %2 bytes sent</translation>
    </message>
    <message>
        <source>送信不可　有効なソケットではありません　！！　</source>
        <translation>Cannot send: no socket is open.</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑ%1</source>
        <translation>Frame %1</translation>
    </message>
</context>
<context>
    <name>CHexDisplayDlg</name>
    <message>
        <source>HEX Display</source>
        <translation>Hex Code Display</translation>
    </message>
    <message>
        <source>バイト数：</source>
        <translation>Bytes:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CHistoryStatus</name>
    <message>
        <source>受信ﾃﾞｰﾀの履歴が使っているﾒﾓﾘと一時ﾌｧｲﾙのﾃﾞｨｽｸ</source>
        <translation>Memory and disk (temporary files) used by received data</translation>
    </message>
    <message>
        <source>ﾒﾓﾘ %1  ﾃﾞｨｽｸ %2</source>
        <translation>Memory %1  Disk %2</translation>
    </message>
    <message>
        <source>受信停止  </source>
        <translation>Receiving stopped  </translation>
    </message>
    <message>
        <source>受信ﾃﾞｰﾀの一時ﾌｧｲﾙが History Disk Limit (%1 MB) に達しました。</source>
        <translation>The temporary files of received data have reached the History Disk Limit (%1 MB).</translation>
    </message>
    <message>
        <source>受信ﾃﾞｰﾀの一時ﾌｧｲﾙを置くﾃﾞｨｽｸの空きが 5 % を切ります。
%1</source>
        <translation>The disk that holds the temporary files of received data would fall below 5 % free.
%1</translation>
    </message>
    <message>
        <source>

受信を止めています (TCP の相手は送信を待ちます)。受信ﾃﾞｰﾀのｸﾘｱ、閉じた接続の受信ﾃﾞｰﾀの破棄などで空きができると受信を再開します。受信済みのﾃﾞｰﾀは失われていません。</source>
        <translation>

Receiving has stopped (TCP peers wait to send). It resumes once space is freed, for example by clearing received data or discarding closed connections' data. Nothing received so far has been lost.</translation>
    </message>
    <message>
        <source>ﾃﾞｨｽｸの空きが足りないため受信を止めています</source>
        <translation>Receiving stopped: not enough free disk space</translation>
    </message>
    <message>
        <source>受信を再開しました</source>
        <translation>Receiving resumed</translation>
    </message>
    <message>
        <source>%1 (Local Port %2): 破棄したﾃﾞｰﾀｸﾞﾗﾑ 累計 %3 個</source>
        <translation>%1 (Local Port %2): datagrams dropped: %3</translation>
    </message>
</context>
<context>
    <name>CInfoListView</name>
    <message>
        <source>Echo</source>
        <translation>Echo</translation>
    </message>
    <message>
        <source>受信時のエコー送信の ON、OFF切替</source>
        <translation>Turns echoing received data back on or off</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>項目を削除し、ｿｹｯﾄをｸﾛｰｽﾞします</source>
        <translation>Deletes the item and closes its socket</translation>
    </message>
    <message>
        <source>リッスン用 TCP Server Socket への切替はできません !!</source>
        <translation>A listening TCP Server socket cannot become the current socket.</translation>
    </message>
    <message>
        <source>再接続</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>接続が切れたら再接続します</source>
        <translation>Connects again when the connection ends</translation>
    </message>
    <message>
        <source>中継の妨害...</source>
        <translation>Relay Disturbance...</translation>
    </message>
    <message>
        <source>中継するデータの遅延、帯域、分割、切断の設定</source>
        <translation>Delay, throttle, split or cut what the relay passes on</translation>
    </message>
</context>
<context>
    <name>CLogCommand</name>
    <message>
        <source>受信ﾃﾞｰﾀを受信しながらﾌｧｲﾙに記録します</source>
        <translation>Write received data to a file as it arrives</translation>
    </message>
    <message>
        <source>ﾛｸﾞ記録のﾌｧｲﾙに書いたﾊﾞｲﾄ数</source>
        <translation>Bytes written to the log file</translation>
    </message>
    <message>
        <source>ﾛｸﾞ記録中 %1</source>
        <translation>Logging %1</translation>
    </message>
    <message>
        <source>ﾛｸﾞ記録の停止(&amp;L)</source>
        <translation>Stop &amp;Logging</translation>
    </message>
    <message>
        <source>ﾛｸﾞ記録(&amp;L)...</source>
        <translation>&amp;Log to File...</translation>
    </message>
    <message>
        <source>ﾛｸﾞ記録を開始できません。

%1
%2</source>
        <translation>Cannot start logging.

%1
%2</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙに書き込めないため、ﾛｸﾞ記録を停止しました。

%1
%2</source>
        <translation>Logging stopped: the file cannot be written.

%1
%2</translation>
    </message>
</context>
<context>
    <name>CLogDlg</name>
    <message>
        <source>ﾛｸﾞ記録</source>
        <translation>Log to File</translation>
    </message>
    <message>
        <source>記録するｴﾝﾄﾘ</source>
        <translation>Entries to log</translation>
    </message>
    <message>
        <source>現在のｴﾝﾄﾘ(&amp;C)</source>
        <translation>&amp;Current entry</translation>
    </message>
    <message>
        <source>すべてのｴﾝﾄﾘ (後から開くものも)(&amp;A)</source>
        <translation>&amp;All entries (including later ones)</translation>
    </message>
    <message>
        <source>形式(&amp;F)</source>
        <translation>&amp;Format</translation>
    </message>
    <message>
        <source>受信データ</source>
        <translation>Received bytes</translation>
    </message>
    <message>
        <source>ﾀｲﾑｽﾀﾝﾌﾟ付きﾃｷｽﾄ</source>
        <translation>Text with time stamps</translation>
    </message>
    <message>
        <source>ﾚｺｰﾄﾞ一覧 (CSV)</source>
        <translation>Record list (CSV)</translation>
    </message>
    <message>
        <source>ﾊﾟｹｯﾄｷｬﾌﾟﾁｬ (pcapng)</source>
        <translation>Packet capture (pcapng)</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ(&amp;N)</source>
        <translation>File &amp;name</translation>
    </message>
    <message>
        <source>参照(&amp;B)...</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ﾛｸﾞ記録のﾌｧｲﾙ</source>
        <translation>Log File</translation>
    </message>
</context>
<context>
    <name>CLogWriter</name>
    <message>
        <source>書き込めません。</source>
        <translation>Cannot write.</translation>
    </message>
</context>
<context>
    <name>CLumotDoc</name>
    <message>
        <source>Lumox ﾌｧｲﾙ (*.txt);;すべてのﾌｧｲﾙ (*)</source>
        <translation>Lumox Files (*.txt);;All Files (*)</translation>
    </message>
    <message>
        <source>無題</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>%1 を開けません。
%2</source>
        <translation>Cannot open %1.
%2</translation>
    </message>
    <message>
        <source>%1 に保存できません。
%2</source>
        <translation>Cannot save to %1.
%2</translation>
    </message>
    <message>
        <source>%1 への変更を保存しますか?</source>
        <translation>Save changes to %1?</translation>
    </message>
    <message>
        <source>名前を付けて保存</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>一時ﾌｧｲﾙを作成できません。
%1</source>
        <translation>Cannot create a temporary file.
%1</translation>
    </message>
    <message>
        <source>電子ﾒｰﾙ ｿﾌﾄを起動できません。
%1</source>
        <translation>Cannot start the mail program.
%1</translation>
    </message>
    <message>
        <source>最近使ったﾌｧｲﾙ</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>電子ﾒｰﾙを送信できません。ﾒｰﾙ ｿﾌﾄが見つかりません。
(%1)</source>
        <translation>The document cannot be sent: no mail program was found.
(%1)</translation>
    </message>
    <message>
        <source>電子ﾒｰﾙを送信できません。
%1 の終了ｺｰﾄﾞ: %2</source>
        <translation>The document cannot be sent.
%1 exit code: %2</translation>
    </message>
</context>
<context>
    <name>CMagicPacketDlg</name>
    <message>
        <source>送信件数：      %1 </source>
        <translation>Sent:      %1 </translation>
    </message>
    <message>
        <source>Magic Packet 送信</source>
        <translation>Send Magic Packet</translation>
    </message>
    <message>
        <source>Mac Address</source>
        <translation>MAC Address</translation>
    </message>
    <message>
        <source>ﾘｽﾄ追加</source>
        <translation>Add to List</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>送信</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>ﾁｪｯｸ項目を送信</source>
        <translation>Checked rows</translation>
    </message>
    <message>
        <source>各送信ﾃﾞｰﾀ確認</source>
        <translation>Confirm each</translation>
    </message>
    <message>
        <source>全送信</source>
        <translation>Send All</translation>
    </message>
    <message>
        <source>全項目を送信</source>
        <translation>Send all rows</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>MAC Address が入力されていません　!!　</source>
        <translation>Enter a MAC address.</translation>
    </message>
    <message>
        <source>コメント が入力されていません　!!　</source>
        <translation>Enter a comment.</translation>
    </message>
    <message>
        <source>編集</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>変更</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>%1 件送信しました　　</source>
        <translation>Magic packets sent: %1</translation>
    </message>
    <message>
        <source>送信先： %1 　  

Magic Packet を送信しました   </source>
        <translation>Magic packet sent to %1</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>ﾌｧｲﾙ(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>新規作成(&amp;N)</source>
        <translation>&amp;New</translation>
    </message>
    <message>
        <source>開く(&amp;O)...</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>上書き保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>名前を付けて保存(&amp;A)...</source>
        <translation>Save &amp;As...</translation>
    </message>
    <message>
        <source>印刷(&amp;P)...</source>
        <translation>&amp;Print...</translation>
    </message>
    <message>
        <source>印刷ﾌﾟﾚﾋﾞｭｰ(&amp;V)</source>
        <translation>Print Pre&amp;view</translation>
    </message>
    <message>
        <source>ﾌﾟﾘﾝﾀの設定(&amp;R)...</source>
        <translation>P&amp;rint Setup...</translation>
    </message>
    <message>
        <source>送信(&amp;D)...</source>
        <translation>Sen&amp;d...</translation>
    </message>
    <message>
        <source>最近使ったﾌｧｲﾙ</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>ｱﾌﾟﾘｹｰｼｮﾝの終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>編集(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>元に戻す(&amp;U)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>切り取り(&amp;T)</source>
        <translation>Cu&amp;t</translation>
    </message>
    <message>
        <source>ｺﾋﾟｰ(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>貼り付け(&amp;P)</source>
        <translation>&amp;Paste</translation>
    </message>
    <message>
        <source>表示(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>ﾂｰﾙ ﾊﾞｰ(&amp;T)</source>
        <translation>&amp;Toolbar</translation>
    </message>
    <message>
        <source>ｽﾃｰﾀｽ ﾊﾞｰ(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>通信(&amp;T)</source>
        <translation>Communica&amp;tion</translation>
    </message>
    <message>
        <source>ﾈｯﾄﾜｰｸｱﾀﾞﾌﾟﾀ情報</source>
        <translation>Network Adapter Information</translation>
    </message>
    <message>
        <source>送信指示ﾀﾞｲｱﾛｸﾞ</source>
        <translation>Send Dialog</translation>
    </message>
    <message>
        <source>受信時画面切替禁止</source>
        <translation>Don't Switch Sockets on Receive</translation>
    </message>
    <message>
        <source>Magic Packet 送信</source>
        <translation>Send Magic Packet</translation>
    </message>
    <message>
        <source>Ping Packet 送信</source>
        <translation>Send Ping Packet</translation>
    </message>
    <message>
        <source>ﾍﾙﾌﾟ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Lumox のﾊﾞｰｼﾞｮﾝ情報(&amp;A)...</source>
        <translation>&amp;About Lumox...</translation>
    </message>
    <message>
        <source> Main Tool Bar</source>
        <translation> Main Toolbar</translation>
    </message>
    <message>
        <source> Socket Tool Bar </source>
        <translation> Socket Toolbar </translation>
    </message>
    <message>
        <source> Socket Parameter Setting</source>
        <translation> Socket Parameters</translation>
    </message>
    <message>
        <source>  Recive Length= %1 </source>
        <translation>  Last read: %1 bytes </translation>
    </message>
    <message>
        <source>無題</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>受信データの保存(&amp;W)...</source>
        <translation>Save R&amp;eceived Data...</translation>
    </message>
    <message>
        <source>ﾃｷｽﾄ表示 Shift-JIS (CP932)(&amp;J)</source>
        <translation>Text as Shift-&amp;JIS (CP932)</translation>
    </message>
    <message>
        <source>ﾃｷｽﾄ表示 UTF-8(&amp;U)</source>
        <translation>Text as &amp;UTF-8</translation>
    </message>
    <message>
        <source>自動応答...</source>
        <translation>Auto Reply...</translation>
    </message>
    <message>
        <source>繰り返し送信...</source>
        <translation>Repeat Send...</translation>
    </message>
    <message>
        <source>送信中止</source>
        <translation>Cancel Send</translation>
    </message>
    <message>
        <source>送信中  %1 / %2 Byte</source>
        <translation>Sending: %1 of %2 bytes gone</translation>
    </message>
    <message>
        <source>   %1 Byte  送信しました </source>
        <translation>   %1 bytes sent</translation>
    </message>
    <message>
        <source>送信中止  未送信= %1 Byte</source>
        <translation>Send cancelled: %1 bytes not sent</translation>
    </message>
    <message>
        <source>ﾀｲﾑｽﾀﾝﾌﾟ表示(&amp;M)</source>
        <translation>Time Stamps</translation>
    </message>
    <message>
        <source>TLS 設定...</source>
        <translation>TLS Settings...</translation>
    </message>
    <message>
        <source>マルチキャスト設定...</source>
        <translation>Multicast Settings...</translation>
    </message>
    <message>
        <source>検索(&amp;F)...</source>
        <translation>&amp;Find...</translation>
    </message>
    <message>
        <source>次を検索</source>
        <translation>Find Next</translation>
    </message>
    <message>
        <source>前を検索</source>
        <translation>Find Previous</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑ間隔...</source>
        <translation>Frame Gap...</translation>
    </message>
    <message>
        <source>送信データも表示(&amp;W)</source>
        <translation>Show Sent Data</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽを開く...</source>
        <translation>Open Workspace...</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽの保存...</source>
        <translation>Save Workspace...</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑ送信ﾊﾟﾈﾙ(&amp;F)</source>
        <translation>&amp;Frame Panel</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽを開く</source>
        <translation>Open Workspace</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽ (*.lumox)</source>
        <translation>Workspaces (*.lumox)</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽの保存</source>
        <translation>Save Workspace</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽの %1 個のｿｹｯﾄを開けませんでした　　

%2</source>
        <translation>%1 sockets of the workspace could not be opened.

%2</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽ %1 を開きました</source>
        <translation>Workspace %1 opened</translation>
    </message>
    <message>
        <source>このﾜｰｸｽﾍﾟｰｽには次のｽｸﾘﾌﾟﾄがあります。開始しますか?　　

%1</source>
        <translation>This workspace has the scripts below. Start them?

%1</translation>
    </message>
    <message>
        <source>ｽｸﾘﾌﾟﾄはこの版では開始できません</source>
        <translation>scripts cannot be started in this build</translation>
    </message>
    <message>
        <source>ｽｸﾘﾌﾟﾄを開始できませんでした　　

%1</source>
        <translation>The scripts could not be started.

%1</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽ %1 を保存しました</source>
        <translation>Workspace %1 saved</translation>
    </message>
    <message>
        <source>ｽｸﾘﾌﾟﾄ(&amp;P)...</source>
        <translation>Scri&amp;pts...</translation>
    </message>
</context>
<context>
    <name>CMulticastDlg</name>
    <message>
        <source>マルチキャスト設定</source>
        <translation>Multicast Settings</translation>
    </message>
    <message>
        <source>(システムが選択)</source>
        <translation>(system's choice)</translation>
    </message>
    <message>
        <source>自分の送信も受信する (loop back)</source>
        <translation>Loop back own datagrams</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>インターフェース</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>TTL (ホップ数)</source>
        <translation>TTL (hops)</translation>
    </message>
</context>
<context>
    <name>CParamBar</name>
    <message>
        <source>Host IP</source>
        <translation>Host IP</translation>
    </message>
    <message>
        <source>Host Port</source>
        <translation>Host Port</translation>
    </message>
    <message>
        <source>Local Port</source>
        <translation>Local Port</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Create</translation>
    </message>
</context>
<context>
    <name>CPcapngWriter</name>
    <message>
        <source>%1 バイトのデータグラムは IP パケットに収まりません。</source>
        <translation>A datagram of %1 bytes does not fit in an IP packet.</translation>
    </message>
    <message>
        <source>キャプチャを書き出せません。

%1</source>
        <translation>Cannot write the capture.

%1</translation>
    </message>
</context>
<context>
    <name>CPingDlg</name>
    <message>
        <source>Ping 送信</source>
        <translation>Send Ping</translation>
    </message>
    <message>
        <source>Ping 中止</source>
        <translation>Stop Ping</translation>
    </message>
    <message>
        <source>Ping Packet 送信</source>
        <translation>Send Ping Packet</translation>
    </message>
    <message>
        <source>Host IP ：</source>
        <translation>Host IP:</translation>
    </message>
    <message>
        <source>Data Size ：</source>
        <translation>Data Size:</translation>
    </message>
    <message>
        <source>送信回数 ：</source>
        <translation>Requests:</translation>
    </message>
    <message>
        <source>ﾀｲﾑｱｳﾄ (ms) ：</source>
        <translation>Timeout (ms):</translation>
    </message>
    <message>
        <source>受信ﾃﾞｰﾀ蓄積</source>
        <translation>Accumulate</translation>
    </message>
    <message>
        <source>表示形式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>表示変更</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>( 0 ms → &lt; 10 ms )</source>
        <translation>( 0 ms → &lt; 10 ms )</translation>
    </message>
    <message>
        <source>結果ｸﾘｱ</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>%1 から %2 までの整数を入力してください。</source>
        <translation>Enter a whole number from %1 to %2.</translation>
    </message>
</context>
<context>
    <name>CReconnectDlg</name>
    <message>
        <source>再接続</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>間隔(秒)</source>
        <translation>Period (s)</translation>
    </message>
    <message>
        <source>制限なし</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>最大回数</source>
        <translation>Attempts at most</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CRecvStore</name>
    <message>
        <source>受信データを保持するメモリが足りません。これ以降の受信データは保持できません。</source>
        <translation>Not enough memory to keep the received data. Data received from now on cannot be kept.</translation>
    </message>
    <message>
        <source>受信データを一時ファイルから読み戻せません。

%1</source>
        <translation>Cannot read received data back from the temporary file.

%1</translation>
    </message>
    <message>
        <source>受信データを一時ファイルに書き出せません。受信データはメモリに保持します。

%1</source>
        <translation>Cannot write received data to a temporary file. The received data is kept in memory.

%1</translation>
    </message>
</context>
<context>
    <name>CRecvTextView</name>
    <message>
        <source>クリップボードにコピーしています...</source>
        <translation>Copying to the clipboard...</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CRelayDisturbDlg</name>
    <message>
        <source>中継の妨害</source>
        <translation>Relay Disturbance</translation>
    </message>
    <message>
        <source>クライアントから</source>
        <translation>From the client</translation>
    </message>
    <message>
        <source>サーバから</source>
        <translation>From the server</translation>
    </message>
    <message>
        <source>遅延 (ms)</source>
        <translation>Delay (ms)</translation>
    </message>
    <message>
        <source>帯域 (Byte/s)</source>
        <translation>Throttle (bytes/s)</translation>
    </message>
    <message>
        <source>分割 (Byte)</source>
        <translation>Split (bytes)</translation>
    </message>
    <message>
        <source>切断まで (Byte)</source>
        <translation>Cut after (bytes)</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>リセット</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CRelayPair</name>
    <message>
        <source>Relay Connect Error !!   

 IP= %1   Port= %2   

 %3   </source>
        <translation>Relay Connect Error !!   

 IP= %1   Port= %2   

 %3   </translation>
    </message>
    <message>
        <source>Relay Connect</source>
        <translation>Relay Connect</translation>
    </message>
</context>
<context>
    <name>CRepeatSendDlg</name>
    <message>
        <source>繰り返し送信</source>
        <translation>Repeat Send</translation>
    </message>
    <message>
        <source>送信</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>１ﾗｲﾝ送信</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>ﾌﾞﾛｯｸ送信</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>選択送信</source>
        <translation>Selection</translation>
    </message>
    <message>
        <source>全文送信</source>
        <translation>All</translation>
    </message>
    <message>
        <source>回数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>停止まで</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>間隔(ms)</source>
        <translation>Period (ms)</translation>
    </message>
    <message>
        <source>開始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>%1 送信</source>
        <translation>%1 sent</translation>
    </message>
    <message>
        <source>%1 / %2 送信</source>
        <translation>%1 / %2 sent</translation>
    </message>
    <message>
        <source>送信先のｿｹｯﾄが閉じられたため、繰り返し送信を中止しました　　

 %1 回送信しました</source>
        <translation>The repeat send stopped because its socket was closed  

 %1 sent</translation>
    </message>
    <message>
        <source>送信ｴﾗｰのため、繰り返し送信を中止しました　　

 %1 回送信しました</source>
        <translation>The repeat send stopped on a send error  

 %1 sent</translation>
    </message>
</context>
<context>
    <name>CRxView</name>
    <message>
        <source>このモードでは、サポートしていません !!  </source>
        <translation>Not available in this display mode.</translation>
    </message>
    <message>
        <source>文字列が選択されていません ！! </source>
        <translation>No text is selected.</translation>
    </message>
    <message>
        <source>受信データではありません！</source>
        <translation>The selection is not received data.</translation>
    </message>
    <message>
        <source>
（%1 バイトのうち先頭 %2 バイトを印刷しました）
</source>
        <translation>
(Printed the first %2 of %1 bytes)
</translation>
    </message>
    <message>
        <source>ｺﾋﾟｰ</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>HEXでｺﾋﾟｰ</source>
        <translation>Copy as Hex</translation>
    </message>
    <message>
        <source>すべて選択</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>CSavedFrameDlg</name>
    <message>
        <source>送信ﾌﾚｰﾑ</source>
        <translation>Saved Frame</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>16進数で入力</source>
        <translation>Enter as hex</translation>
    </message>
    <message>
        <source>${n}: 送信回数　${checksum:名前}: それより前のﾊﾞｲﾄのﾁｪｯｸｻﾑ</source>
        <translation>${n}: the send count   ${checksum:NAME}: the checksum of the bytes before it</translation>
    </message>
    <message>
        <source>ﾃﾞｰﾀ</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>送信ﾊﾞｲﾄ</source>
        <translation>Bytes sent</translation>
    </message>
    <message>
        <source>改行ｺｰﾄﾞ付加(CR+LF)</source>
        <translation>Add line break (CR+LF)</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>ﾁｪｯｸｻﾑ</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>標準</source>
        <translation>Customary</translation>
    </message>
    <message>
        <source>ﾘﾄﾙｴﾝﾃﾞｨｱﾝ</source>
        <translation>Little-endian</translation>
    </message>
    <message>
        <source>ﾋﾞｯｸﾞｴﾝﾃﾞｨｱﾝ</source>
        <translation>Big-endian</translation>
    </message>
    <message>
        <source>ﾊﾞｲﾄ順</source>
        <translation>Byte order</translation>
    </message>
    <message>
        <source>ｷｰ</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>停止まで</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>回数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>間隔(ms)</source>
        <translation>Period (ms)</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>名前がありません　！！　</source>
        <translation>The frame has no name.</translation>
    </message>
    <message>
        <source>ｷｰ %1 は既に使われています　！！　</source>
        <translation>The key %1 is already in use.</translation>
    </message>
</context>
<context>
    <name>CSavedFrames</name>
    <message>
        <source>チェックサムの名前 "%1" は使えません</source>
        <translation>"%1" is not a checksum name</translation>
    </message>
    <message>
        <source>"%1" は使えない置き換えです (${n}、${checksum:名前})</source>
        <translation>"%1" is not a placeholder (${n}, ${checksum:NAME})</translation>
    </message>
    <message>
        <source>16進数でない文字 "%1" があります</source>
        <translation>"%1" is not a hex digit</translation>
    </message>
    <message>
        <source>16進数の桁数が奇数です</source>
        <translation>The hex digits are odd in number</translation>
    </message>
    <message>
        <source>送信フレームのファイルが読めません　　

 %1
 %2</source>
        <translation>The frames file cannot be read.

 %1
 %2</translation>
    </message>
    <message>
        <source>JSON のオブジェクトではありません</source>
        <translation>not a JSON object</translation>
    </message>
    <message>
        <source>"version" がありません</source>
        <translation>"version" is missing</translation>
    </message>
    <message>
        <source>この版 (%1) のファイルは読めません</source>
        <translation>a file of version %1 cannot be read</translation>
    </message>
    <message>
        <source>"frames" がありません</source>
        <translation>"frames" is missing</translation>
    </message>
    <message>
        <source>%1 番目のフレームに "name" か "text" がありません</source>
        <translation>frame %1 has no "name" or "text"</translation>
    </message>
    <message>
        <source>%1 番目のフレームのチェックサムが読めません</source>
        <translation>the checksum of frame %1 cannot be read</translation>
    </message>
    <message>
        <source>%1 番目のフレームの数が範囲外です</source>
        <translation>a number of frame %1 is out of range</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>送信フレームのファイルに書き込めません　　

 %1
 %2</source>
        <translation>The frames file cannot be written.

 %1
 %2</translation>
    </message>
</context>
<context>
    <name>CScript</name>
    <message>
        <source>%1: ファイルがありません</source>
        <translation>%1: no such file</translation>
    </message>
    <message>
        <source>%1: 通常のファイルではありません</source>
        <translation>%1: not a regular file</translation>
    </message>
    <message>
        <source>%1: 読めません</source>
        <translation>%1: cannot be read</translation>
    </message>
    <message>
        <source>%1: スクリプトの状態を作れません</source>
        <translation>%1: cannot make the script's state</translation>
    </message>
    <message>
        <source>Shift-JIS で表せない文字があります</source>
        <translation>A character has no Shift-JIS form</translation>
    </message>
    <message>
        <source>接続できない種類です: %1</source>
        <translation>Not a kind that connects: %1</translation>
    </message>
    <message>
        <source>ポートは 0 から 65535 の数です</source>
        <translation>A port is a number from 0 to 65535</translation>
    </message>
    <message>
        <source>待ち受けできない種類です: %1</source>
        <translation>Not a kind that listens: %1</translation>
    </message>
    <message>
        <source>TLS Server には cert と key が必要です</source>
        <translation>A TLS Server needs cert and key</translation>
    </message>
    <message>
        <source>待ち受けできません</source>
        <translation>Cannot listen</translation>
    </message>
    <message>
        <source>不明なチェックサムです: %1</source>
        <translation>Unknown checksum: %1</translation>
    </message>
    <message>
        <source>停止しました</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>終了しました (%1)</source>
        <translation>Ended (%1)</translation>
    </message>
    <message>
        <source>ホストが見つかりません: %1</source>
        <translation>Host not found: %1</translation>
    </message>
    <message>
        <source>開けません</source>
        <translation>Cannot open</translation>
    </message>
    <message>
        <source>接続できません</source>
        <translation>Cannot connect</translation>
    </message>
</context>
<context>
    <name>CScriptDlg</name>
    <message>
        <source>スクリプト</source>
        <translation>Scripts</translation>
    </message>
    <message>
        <source>ファイル:</source>
        <translation>File:</translation>
    </message>
    <message>
        <source>参照...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>引数:</source>
        <translation>Arguments:</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>一覧から削除</source>
        <translation>Remove from List</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>スクリプトを開く</source>
        <translation>Open Script</translation>
    </message>
    <message>
        <source>Lua スクリプト (*.lua);;すべてのファイル (*)</source>
        <translation>Lua scripts (*.lua);;All files (*)</translation>
    </message>
    <message>
        <source>実行中</source>
        <translation>running</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>error</translation>
    </message>
    <message>
        <source>終了 (%1)</source>
        <translation>ended (%1)</translation>
    </message>
</context>
<context>
    <name>CSendCommandDlg</name>
    <message>
        <source>送信指示</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>１ﾗｲﾝ送信</source>
        <translation>Send Line</translation>
    </message>
    <message>
        <source>ﾌﾞﾛｯｸ送信</source>
        <translation>Send Block</translation>
    </message>
    <message>
        <source>選択送信</source>
        <translation>Selection</translation>
    </message>
    <message>
        <source>全文送信</source>
        <translation>Send All</translation>
    </message>
    <message>
        <source>改行ｺｰﾄﾞ付加(CR+LF)</source>
        <translation>Add line break (CR+LF)</translation>
    </message>
    <message>
        <source>制御文字、16進文字の ｺｰﾄﾞ変換</source>
        <translation>Convert control and hex codes</translation>
    </message>
    <message>
        <source>Enterｷｰで１ﾗｲﾝ送信</source>
        <translation>Enter key sends the line</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ｶｰｿﾙのある行を送信</source>
        <translation>Sends the line at the cursor</translation>
    </message>
    <message>
        <source>空行で区切られたｶｰｿﾙのあるﾌﾞﾛｯｸを送信</source>
        <translation>Sends the block at the cursor, up to blank lines</translation>
    </message>
    <message>
        <source>ﾏｳｽで選択したﾌﾞﾛｯｸを送信</source>
        <translation>Sends the selected text</translation>
    </message>
    <message>
        <source>&lt;STX&gt;　･･･　　(大文字)</source>
        <translation>&lt;STX&gt;  ...  (upper case)</translation>
    </message>
    <message>
        <source>&lt;ff&gt;　  ･･･　　(小文字)</source>
        <translation>&lt;ff&gt;    ...  (lower case)</translation>
    </message>
    <message>
        <source>ﾁｪｯｸｻﾑ付加</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>None</translation>
    </message>
    <message>
        <source>標準の順</source>
        <translation>Customary order</translation>
    </message>
    <message>
        <source>ﾘﾄﾙｴﾝﾃﾞｨｱﾝ</source>
        <translation>Little-endian</translation>
    </message>
    <message>
        <source>ﾋﾞｯｸﾞｴﾝﾃﾞｨｱﾝ</source>
        <translation>Big-endian</translation>
    </message>
</context>
<context>
    <name>CSendEdit</name>
    <message>
        <source>Shift-JIS で表せない文字は入力できません</source>
        <translation>This character cannot be typed: Shift-JIS has no code for it</translation>
    </message>
    <message numerus="yes">
        <source>Shift-JIS で表せない %n 文字を除いて入力しました: %1</source>
        <translation>
            <numerusform>%n character cannot be written in Shift-JIS and was left out: %1</numerusform>
            <numerusform>%n characters cannot be written in Shift-JIS and were left out: %1</numerusform>
        </translation>
    </message>
    <message>
        <source>送信ﾃｷｽﾄは %1 ﾊﾞｲﾄまでです。</source>
        <translation>A send text can hold at most %1 bytes.</translation>
    </message>
    <message>
        <source>送信ﾃｷｽﾄを読み込んでいます...</source>
        <translation>Loading the send text...</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CSocketListModel</name>
    <message>
        <source>Socket Type</source>
        <translation>Socket Type</translation>
    </message>
    <message>
        <source>Local IP</source>
        <translation>Local IP</translation>
    </message>
    <message>
        <source>Local Port</source>
        <translation>Local Port</translation>
    </message>
    <message>
        <source>Host IP</source>
        <translation>Host IP</translation>
    </message>
    <message>
        <source>Host Port</source>
        <translation>Host Port</translation>
    </message>
    <message>
        <source>Host Pc</source>
        <translation>Host Name</translation>
    </message>
    <message>
        <source>Echo</source>
        <translation>Echo</translation>
    </message>
    <message>
        <source>Rcv Cnt</source>
        <translation>Receives</translation>
    </message>
    <message>
        <source> (検証しない)</source>
        <translation> (not verified)</translation>
    </message>
    <message>
        <source>TLS ハンドシェイク中</source>
        <translation>TLS handshake in progress</translation>
    </message>
    <message>
        <source>(証明書なし)</source>
        <translation>(no certificate)</translation>
    </message>
    <message>
        <source>%1  %2
相手の証明書: %3</source>
        <translation>%1  %2
Peer certificate: %3</translation>
    </message>
    <message>
        <source>%1 (再接続 %2)</source>
        <translation>%1 (reconnect %2)</translation>
    </message>
</context>
<context>
    <name>CStatusPanes</name>
    <message>
        <source>ｶﾅ</source>
        <translation>KANA</translation>
    </message>
    <message>
        <source>CAP</source>
        <translation>CAP</translation>
    </message>
    <message>
        <source>NUM</source>
        <translation>NUM</translation>
    </message>
    <message>
        <source>SCRL</source>
        <translation>SCRL</translation>
    </message>
</context>
<context>
    <name>CTlsContext</name>
    <message>
        <source>自己署名証明書を作成できません: %1</source>
        <translation>Cannot make the self-signed certificate: %1</translation>
    </message>
    <message>
        <source>鍵ファイルを開けません: %1 (%2)</source>
        <translation>Cannot open the key file: %1 (%2)</translation>
    </message>
    <message>
        <source>鍵ファイルが他のユーザーから読めます: %1
chmod 600 などで所有者だけが読めるようにしてください</source>
        <translation>The key file can be read by other users: %1
Make it readable by its owner only (chmod 600)</translation>
    </message>
    <message>
        <source>証明書ファイルを読めません: %1 (%2)</source>
        <translation>Cannot read the certificate file: %1 (%2)</translation>
    </message>
    <message>
        <source>鍵ファイルを読めません: %1 (%2)</source>
        <translation>Cannot read the key file: %1 (%2)</translation>
    </message>
    <message>
        <source>鍵ファイルはパスフレーズで保護されています: %1
パスフレーズ付きの鍵は使えません。openssl pkey -in KEY -out NEW で外し、NEW を chmod 600 にしてください</source>
        <translation>The key file is protected by a passphrase: %1
A key protected by a passphrase cannot be used: decrypt it with openssl pkey -in KEY -out NEW and make NEW readable by its owner only (chmod 600)</translation>
    </message>
    <message>
        <source>鍵が証明書と一致しません: %1 (%2)</source>
        <translation>The key does not match the certificate: %1 (%2)</translation>
    </message>
    <message>
        <source>CA ファイルを読めません: %1 (%2)</source>
        <translation>Cannot read the CA file: %1 (%2)</translation>
    </message>
    <message>
        <source>ALPN のプロトコル名は 1 から 255 バイトです: '%1'</source>
        <translation>ALPN protocol names are 1 to 255 bytes long: '%1'</translation>
    </message>
</context>
<context>
    <name>CTlsSettingsDlg</name>
    <message>
        <source>TLS 設定</source>
        <translation>TLS Settings</translation>
    </message>
    <message>
        <source>TLS Server</source>
        <translation>TLS Server</translation>
    </message>
    <message>
        <source>参照...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>証明書ファイル</source>
        <translation>Certificate file</translation>
    </message>
    <message>
        <source>証明書ファイル (PEM)</source>
        <translation>Certificate file (PEM)</translation>
    </message>
    <message>
        <source>鍵ファイル</source>
        <translation>Key file</translation>
    </message>
    <message>
        <source>鍵ファイル (PEM)</source>
        <translation>Key file (PEM)</translation>
    </message>
    <message>
        <source>どちらも空のときは自己署名証明書を使います</source>
        <translation>When both are empty, the self-signed certificate is used</translation>
    </message>
    <message>
        <source>TLS Client</source>
        <translation>TLS Client</translation>
    </message>
    <message>
        <source>CA ファイル</source>
        <translation>CA file</translation>
    </message>
    <message>
        <source>CA ファイル (PEM)</source>
        <translation>CA file (PEM)</translation>
    </message>
    <message>
        <source>サーバーの証明書はシステムの証明書ストアと CA ファイルで検証します</source>
        <translation>Server certificates are verified against the system store and the CA file</translation>
    </message>
    <message>
        <source>検証しない</source>
        <translation>Do not verify</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>証明書を読めません</source>
        <translation>Cannot read the certificate</translation>
    </message>
    <message>
        <source>SHA-256: %1</source>
        <translation>SHA-256: %1</translation>
    </message>
    <message>
        <source>PEM (*.pem *.crt *.key);;*</source>
        <translation>PEM (*.pem *.crt *.key);;*</translation>
    </message>
    <message>
        <source>TLS Relay</source>
        <translation>TLS Relay</translation>
    </message>
    <message>
        <source>受け側 TLS</source>
        <translation>TLS towards clients</translation>
    </message>
    <message>
        <source>接続側 TLS</source>
        <translation>TLS towards the server</translation>
    </message>
</context>
<context>
    <name>CTxView</name>
    <message>
        <source>送信不可　有効なソケットではありません　！！　</source>
        <translation>Cannot send: no socket is open.</translation>
    </message>
    <message>
        <source>送信エラー</source>
        <translation>Send error</translation>
    </message>
    <message>
        <source>文字がありません  !!   </source>
        <translation>Nothing to send: the line is empty.</translation>
    </message>
    <message>
        <source>Line No= %1,   %2 Byte  送信しました </source>
        <translation>Line %1: %2 bytes sent</translation>
    </message>
    <message>
        <source>空行が選択されています　！！    </source>
        <translation>The selected line is empty.</translation>
    </message>
    <message>
        <source>文字列が選択されていません ！! </source>
        <translation>No text is selected.</translation>
    </message>
    <message>
        <source>   %1 Byte  送信しました </source>
        <translation>   %1 bytes sent</translation>
    </message>
    <message>
        <source>ﾚﾃﾞｨ</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>0</source>
        <comment>number of the first line in the line-sent message</comment>
        <translation>1</translation>
    </message>
</context>
<context>
    <name>CWorkspaceFile</name>
    <message>
        <source>ワークスペースが読めません　　

 %1
 %2</source>
        <translation>The workspace cannot be read.

 %1
 %2</translation>
    </message>
    <message>
        <source>"version" がありません</source>
        <translation>"version" is missing</translation>
    </message>
    <message>
        <source>この版 (%1) のワークスペースは読めません</source>
        <translation>a workspace of version %1 cannot be read</translation>
    </message>
    <message>
        <source>%1 番目のソケットの種類 "%2" は開けません</source>
        <translation>socket %1: the kind "%2" cannot be opened</translation>
    </message>
    <message>
        <source>%1 番目のソケットのポートが範囲外です</source>
        <translation>socket %1: a port is out of range</translation>
    </message>
    <message>
        <source>%1 番目のスクリプトに "path" がありません</source>
        <translation>script %1 has no "path"</translation>
    </message>
    <message>
        <source>ファイルがありません</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>通常のファイルではありません</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>ワークスペースに書き込めません　　

 %1
 %2</source>
        <translation>The workspace cannot be written.

 %1
 %2</translation>
    </message>
</context>
<context>
    <name>CliCommandLine</name>
    <message>
        <source>--lang には ja か en を指定してください ('%1' は指定できません)</source>
        <translation>--lang takes ja or en, not '%1'</translation>
    </message>
    <message>
        <source>--rules にはファイル名を指定してください</source>
        <translation>--rules needs a file name</translation>
    </message>
    <message>
        <source>--checksum には sum8, xor8, crc16-modbus, crc16-ccitt-false, crc16-xmodem, crc32 のどれかを指定してください ('%1' は指定できません)</source>
        <translation>--checksum takes sum8, xor8, crc16-modbus, crc16-ccitt-false, crc16-xmodem or crc32, not '%1'</translation>
    </message>
    <message>
        <source>--checksum-order には little か big を指定してください ('%1' は指定できません)</source>
        <translation>--checksum-order takes little or big, not '%1'</translation>
    </message>
    <message>
        <source>--checksum-order は --checksum と一緒に指定してください</source>
        <translation>--checksum-order needs --checksum</translation>
    </message>
    <message>
        <source>--save にはファイル名を指定してください</source>
        <translation>--save needs a file name</translation>
    </message>
    <message>
        <source>--%1 には %2 以上の整数を指定してください ('%3' は指定できません)</source>
        <translation>--%1 takes a whole number of at least %2, not '%3'</translation>
    </message>
    <message>
        <source>--timeout には 0 より大きい秒数を指定してください ('%1' は指定できません)</source>
        <translation>--timeout takes a number of seconds above 0, not '%1'</translation>
    </message>
    <message>
        <source>--repeat と --interval には送信するもの (-s か -f) が必要です</source>
        <translation>--repeat and --interval need something to send (-s or -f)</translation>
    </message>
    <message>
        <source>--checksum には送信するもの (-s か -f) が必要です</source>
        <translation>--checksum needs something to send (-s or -f)</translation>
    </message>
    <message>
        <source>コマンドがありません</source>
        <translation>no command given</translation>
    </message>
    <message>
        <source>ポートは 0 から 65535 の数です ('%1' は指定できません)</source>
        <translation>a port is a number from 0 to 65535, not '%1'</translation>
    </message>
    <message>
        <source>tcp-server には PORT を 1 つ指定してください</source>
        <translation>tcp-server takes one PORT</translation>
    </message>
    <message>
        <source>ホストが空です</source>
        <translation>the host is empty</translation>
    </message>
    <message>
        <source>udp には LOCAL_PORT か、LOCAL_PORT HOST PORT を指定してください</source>
        <translation>udp takes LOCAL_PORT, or LOCAL_PORT HOST PORT</translation>
    </message>
    <message>
        <source>送信、エコー、自動応答には udp の HOST PORT が必要です</source>
        <translation>udp needs HOST PORT to send, echo or answer</translation>
    </message>
    <message>
        <source>不明なコマンド '%1'</source>
        <translation>unknown command '%1'</translation>
    </message>
    <message>
        <source>'%1' を読めません: %2</source>
        <translation>cannot read '%1': %2</translation>
    </message>
    <message>
        <source>送信テキストに Shift-JIS で表せない文字があります: '%1'</source>
        <translation>the send text has characters Shift-JIS cannot hold: '%1'</translation>
    </message>
    <message>
        <source>--multicast-if にはインターフェース名を指定してください</source>
        <translation>--multicast-if needs an interface name</translation>
    </message>
    <message>
        <source>tls-server には PORT を 1 つ指定してください</source>
        <translation>tls-server takes one PORT</translation>
    </message>
    <message>
        <source>tls-server には --cert FILE と --key FILE を指定してください</source>
        <translation>tls-server needs --cert FILE and --key FILE</translation>
    </message>
    <message>
        <source>%1 には HOST と PORT を指定してください</source>
        <translation>%1 takes HOST and PORT</translation>
    </message>
    <message>
        <source>--cafile と --insecure は tls-client のオプションです</source>
        <translation>--cafile and --insecure are options of tls-client</translation>
    </message>
    <message>
        <source>--multicast-if には udp の HOST としてマルチキャスト グループが必要です</source>
        <translation>--multicast-if needs a multicast group as the HOST of udp</translation>
    </message>
    <message>
        <source>--mode txt2 は使えません: 受信ペインの TXT2 表示には書き出すテキストがありません</source>
        <translation>--mode txt2 cannot be used: the receive pane's TXT2 view has no text to write</translation>
    </message>
    <message>
        <source>--mode には hex, chr, txt, raw, json のどれかを指定してください ('%1' は指定できません)</source>
        <translation>--mode takes hex, chr, txt, raw or json, not '%1'</translation>
    </message>
    <message>
        <source>--pcap にはファイル名を指定してください</source>
        <translation>--pcap needs a file name</translation>
    </message>
    <message>
        <source>-4 と -6 は一緒に指定できません</source>
        <translation>-4 and -6 cannot be given together</translation>
    </message>
    <message>
        <source>--bind には IPv4 か IPv6 のアドレスを指定してください ('%1' は指定できません)</source>
        <translation>--bind takes an IPv4 or IPv6 address ('%1' is not one)</translation>
    </message>
    <message>
        <source>--bind のアドレスが -4 か -6 のアドレス ファミリーと違います</source>
        <translation>The --bind address is not of the address family of -4 or -6</translation>
    </message>
    <message>
        <source>--bind はマルチキャスト グループの udp には使えません</source>
        <translation>--bind cannot be used with a udp multicast group</translation>
    </message>
    <message>
        <source>--source-port は tcp-client と tls-client のオプションです</source>
        <translation>--source-port is an option of tcp-client and tls-client</translation>
    </message>
    <message>
        <source>--sni は tls-client のオプションで、名前を指定します</source>
        <translation>--sni is an option of tls-client and takes a name</translation>
    </message>
    <message>
        <source>--tls-min と --tls-max は tls-server と tls-client のオプションです</source>
        <translation>--tls-min and --tls-max are options of tls-server and tls-client</translation>
    </message>
    <message>
        <source>--%1 には 1.2 か 1.3 を指定してください ('%2' は指定できません)</source>
        <translation>--%1 takes 1.2 or 1.3 ('%2' is not one)</translation>
    </message>
    <message>
        <source>--tls-min が --tls-max より新しい版です</source>
        <translation>--tls-min is a later version than --tls-max</translation>
    </message>
    <message>
        <source>--alpn は tls-server と tls-client のオプションです</source>
        <translation>--alpn is an option of tls-server and tls-client</translation>
    </message>
    <message>
        <source>--alpn にはコンマで区切った 1 から 255 バイトのプロトコル名を指定してください ('%1' は指定できません)</source>
        <translation>--alpn takes comma-separated protocol names of 1 to 255 bytes ('%1' is not such a list)</translation>
    </message>
    <message>
        <source>--verify-client は tls-server のオプションで、--cafile FILE と一緒に指定します</source>
        <translation>--verify-client is an option of tls-server and goes with --cafile FILE</translation>
    </message>
    <message>
        <source>tls-server の --cafile は --verify-client と一緒に指定してください</source>
        <translation>--cafile of tls-server goes with --verify-client</translation>
    </message>
    <message>
        <source>tls-client の --cert と --key は一緒に指定してください</source>
        <translation>--cert and --key of tls-client go together</translation>
    </message>
    <message>
        <source>--reply-to-sender は udp のオプションです</source>
        <translation>--reply-to-sender is an option of udp</translation>
    </message>
    <message>
        <source>--multicast-ttl には 0 から 255 の数を指定してください ('%1' は指定できません)</source>
        <translation>--multicast-ttl takes a number from 0 to 255 ('%1' is not one)</translation>
    </message>
    <message>
        <source>--multicast-ttl と --no-multicast-loop には udp の HOST としてマルチキャスト グループが必要です</source>
        <translation>--multicast-ttl and --no-multicast-loop need a multicast group as udp's HOST</translation>
    </message>
    <message>
        <source>--utf8 と --cp932 は一緒に指定できません</source>
        <translation>--utf8 and --cp932 cannot be given together</translation>
    </message>
    <message>
        <source>--cert と --key は tls-server と tls-client のオプションです</source>
        <translation>--cert and --key are options of tls-server and tls-client</translation>
    </message>
    <message>
        <source>送信テキストに UTF-8 で表せない文字があります: '%1'</source>
        <translation>The send text has a character UTF-8 cannot hold: '%1'</translation>
    </message>
    <message>
        <source>--workspace にはファイル名を指定してください</source>
        <translation>--workspace needs a file name</translation>
    </message>
    <message>
        <source>--workspace はコマンドと一緒には指定できません</source>
        <translation>--workspace cannot be given with a command</translation>
    </message>
    <message>
        <source>送信、エコー、TLS とマルチキャストのオプションはワークスペースが決めます (--workspace と一緒には指定できません)</source>
        <translation>the workspace decides sends, echo, TLS and multicast (their options cannot be given with --workspace)</translation>
    </message>
    <message>
        <source>--run-scripts は --workspace と一緒に指定してください</source>
        <translation>--run-scripts needs --workspace</translation>
    </message>
    <message>
        <source>script には FILE を指定してください</source>
        <translation>script needs a FILE</translation>
    </message>
    <message>
        <source>script には -s、-f、--echo、--rules は使えません</source>
        <translation>-s, -f, --echo and --rules cannot be used with script</translation>
    </message>
    <message>
        <source>--%1 にはパターンを指定してください</source>
        <translation>--%1 needs a pattern</translation>
    </message>
    <message>
        <source>--expect, --expect-re, --expect-hex はどれか 1 つを 1 回だけ指定してください</source>
        <translation>give one of --expect, --expect-re and --expect-hex, once</translation>
    </message>
    <message>
        <source>--%1 には 0 より大きい秒数を指定してください ('%2' は指定できません)</source>
        <translation>--%1 takes a number of seconds above 0, not '%2'</translation>
    </message>
    <message>
        <source>--connect-timeout は tcp-client と tls-client のオプションです</source>
        <translation>--connect-timeout is an option of tcp-client and tls-client</translation>
    </message>
    <message>
        <source>--stdin には udp の HOST PORT が必要です</source>
        <translation>--stdin needs the HOST PORT of udp</translation>
    </message>
    <message>
        <source>--expect のパターンに UTF-8 で表せない文字があります: '%1'</source>
        <translation>The --expect pattern has a character UTF-8 cannot hold: '%1'</translation>
    </message>
    <message>
        <source>--expect のパターンに Shift-JIS で表せない文字があります: '%1'</source>
        <translation>the --expect pattern has characters Shift-JIS cannot hold: '%1'</translation>
    </message>
    <message>
        <source>--expect のパターンは使えません: %1</source>
        <translation>the --expect pattern cannot be used: %1</translation>
    </message>
    <message>
        <source>'%1' はエスケープではないので、文字のまま扱います</source>
        <translation>'%1' is not an escape: taken as text</translation>
    </message>
    <message>
        <source>relay にはエコーがありません</source>
        <translation>relay has no echo</translation>
    </message>
    <message>
        <source>--tls-in には --cert FILE と --key FILE を指定してください</source>
        <translation>--tls-in needs --cert FILE and --key FILE</translation>
    </message>
    <message>
        <source>--udp, --tls-in, --tls-out, --delay, --throttle, --split, --cut-after は relay のオプションです</source>
        <translation>--udp, --tls-in, --tls-out, --delay, --throttle, --split and --cut-after are options of relay</translation>
    </message>
    <message>
        <source>relay には LOCAL_PORT HOST PORT を指定してください</source>
        <translation>relay needs LOCAL_PORT HOST PORT</translation>
    </message>
    <message>
        <source>--udp と --tls-in, --tls-out は一緒に指定できません</source>
        <translation>--udp cannot go with --tls-in or --tls-out</translation>
    </message>
    <message>
        <source>--%1 には 1 以上の整数と、必要なら :client か :server を指定してください ('%2' は指定できません)</source>
        <translation>--%1 takes a whole number of 1 or more, optionally with :client or :server, not '%2'</translation>
    </message>
    <message>
        <source>--cut-reset は --cut-after と一緒に指定してください</source>
        <translation>--cut-reset goes with --cut-after</translation>
    </message>
    <message>
        <source>--udp-idle には --udp と 0 より大きい秒数を指定してください ('%1' は指定できません)</source>
        <translation>--udp-idle needs --udp and a number of seconds above 0, not '%1'</translation>
    </message>
    <message>
        <source>--split は --udp と一緒に指定できません (データグラムは分割しません)</source>
        <translation>--split cannot be used with --udp (datagrams are never cut)</translation>
    </message>
</context>
<context>
    <name>CliHelp</name>
    <message>
        <source>使い方:</source>
        <translation>Usage:</translation>
    </message>
    <message>
        <source>[オプション]</source>
        <translation>[options]</translation>
    </message>
    <message>
        <source>オプションは '%1 --help' で表示されます。</source>
        <translation>Try '%1 --help' for the options.</translation>
    </message>
    <message>
        <source>ウィンドウなしのソケットテスタ: ソケットを 1 つ開き、受信したものを受信ペインの表示のとおりに書き、エスケープ付きのテキストやファイルを送信し、条件を満たすと終了します。</source>
        <translation>Socket tester without a window: opens one socket, prints what arrives as the receive pane shows it, sends escape text or files, and stops on a condition.</translation>
    </message>
    <message>
        <source>コマンド:</source>
        <translation>Commands:</translation>
    </message>
    <message>
        <source>IPv4 と IPv6 で待ち受けます。接続ごとに 1 つのエントリです。</source>
        <translation>Listen on IPv4 and IPv6; each connection is an entry.</translation>
    </message>
    <message>
        <source>接続します。相手が切断すると終了します。</source>
        <translation>Connect; stops when the peer closes.</translation>
    </message>
    <message>
        <source>オプション:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>表示を UTF-8 にせず、Shift-JIS のバイトのまま書きます。</source>
        <translation>Write the text's own Shift-JIS bytes, not UTF-8.</translation>
    </message>
    <message>
        <source>レコード (1 回の読み取り、1 つのデータグラム) ごとに時刻の行を書きます。</source>
        <translation>A time-stamp line before each record (one read, one datagram).</translation>
    </message>
    <message>
        <source>TEXT を &lt;STX&gt;、&lt;ff&gt; のエスケープ付きで送信します。クライアントは接続したとき、サーバは接続ごとに、udp は HOST PORT へ送ります。</source>
        <translation>Send TEXT, with &lt;STX&gt; and &lt;ff&gt; escapes. A client sends once connected, a server to each connection, udp to HOST PORT.</translation>
    </message>
    <message>
        <source>FILE のバイトをそのまま送信します。-s と -f は繰り返し指定でき、指定した順に 1 回の送信になります。</source>
        <translation>Send the bytes of FILE as they are. -s and -f may be repeated; the parts go as one send, in order.</translation>
    </message>
    <message>
        <source>送信ごとに CR LF を付けます。</source>
        <translation>Add CR LF to each send.</translation>
    </message>
    <message>
        <source>送信ごとにチェックサムを付けます (--crlf のときは CR LF の後): sum8, xor8, crc16-modbus, crc16-ccitt-false, crc16-xmodem, crc32。</source>
        <translation>Append a checksum to each send (after the CR LF with --crlf): sum8, xor8, crc16-modbus, crc16-ccitt-false, crc16-xmodem or crc32.</translation>
    </message>
    <message>
        <source>チェックサムのバイト順: little または big。既定は crc16-modbus と crc32 がリトルエンディアン、ほかはビッグエンディアンです。</source>
        <translation>The checksum's byte order: little or big. By default crc16-modbus and crc32 are little-endian, the rest big-endian.</translation>
    </message>
    <message>
        <source>合わせて N 回送信します (既定 1)。</source>
        <translation>Send N times in all (1 by default).</translation>
    </message>
    <message>
        <source>送信から次の送信までのミリ秒 (既定 1000)。</source>
        <translation>Milliseconds from one send to the next (1000 by default).</translation>
    </message>
    <message>
        <source>受信したデータを、ウィンドウのエコーと同じく送り返します。</source>
        <translation>Send every received chunk back, as the window's echo.</translation>
    </message>
    <message>
        <source>FILE の自動応答の規則 (ウィンドウの AutoReply.json と同じ形式) で受信に応答します。</source>
        <translation>Answer what arrives by the automatic-reply rules of FILE (the format of the window's AutoReply.json).</translation>
    </message>
    <message>
        <source>受信したバイトをすべて、届いた順に FILE に書きます。</source>
        <translation>Write every received byte to FILE as it arrives.</translation>
    </message>
    <message>
        <source>N バイト受信したら終了します。</source>
        <translation>Stop once N bytes have arrived.</translation>
    </message>
    <message>
        <source>SECONDS 秒で終了します (終了ステータス 3)。</source>
        <translation>Stop after SECONDS (exit status 3).</translation>
    </message>
    <message>
        <source>標準出力に何も書きません。</source>
        <translation>Nothing on stdout.</translation>
    </message>
    <message>
        <source>メッセージとヘルプの言語: ja または en。</source>
        <translation>Language of the messages and the help: ja or en.</translation>
    </message>
    <message>
        <source>このヘルプを表示します。</source>
        <translation>Show this help.</translation>
    </message>
    <message>
        <source>バージョン情報を表示します。</source>
        <translation>Show the version.</translation>
    </message>
    <message>
        <source>時刻の行 (-t) の形式:</source>
        <translation>Time-stamp lines (-t) read</translation>
    </message>
    <message>
        <source>レコードが届いた時刻 (データグラムはカーネルが受け取った時刻)、前のレコードからの秒数、バイト数、ソケット一覧と同じ表記の相手 (IPv6 は [::1]:PORT) です。</source>
        <translation>with the local time the record came (a datagram's as the kernel took it in), the seconds since the previous record, the count and the peer as the socket list shows it ([::1]:PORT for IPv6).</translation>
    </message>
    <message>
        <source>TLS で待ち受けます。ハンドシェイクが済んだ接続ごとに 1 つのエントリです。</source>
        <translation>Listen with TLS; each connection is an entry once its handshake is done.</translation>
    </message>
    <message>
        <source>TLS で接続し、HOST の名前で証明書を確かめます。相手が切断すると終了します。</source>
        <translation>Connect with TLS, checking the certificate against the name HOST; stops when the peer closes.</translation>
    </message>
    <message>
        <source>バインドします。HOST PORT は送信、エコー、自動応答の宛先です。HOST がマルチキャスト グループならそのグループに参加します。</source>
        <translation>Bind; HOST PORT is where sends, echoes and automatic replies go. A multicast group as HOST is joined.</translation>
    </message>
    <message>
        <source>tls-client がどんなサーバ証明書も受け入れます (テスト機器向け)。</source>
        <translation>tls-client takes any server certificate (for test devices).</translation>
    </message>
    <message>
        <source>マルチキャスト グループに参加するインターフェース (ip link の名前)。</source>
        <translation>The interface that joins the multicast group (its name as ip link shows it).</translation>
    </message>
    <message>
        <source>標準出力に書くもの: hex, chr, txt (既定) は受信ペインの表示を UTF-8 で、raw は受信したバイトそのままです。json はレコードごとに 1 行の JSON オブジェクトです (下記)。</source>
        <translation>What stdout gets: hex, chr or txt (the default), the receive pane's text in UTF-8; raw, the bytes as they are; or json, one JSON object a line per record (below).</translation>
    </message>
    <message>
        <source>送信したデータ (送信、エコー、自動応答、繰り返し) も、受信と届いた順に書きます。時刻の行は " sent" で終わります。-c と -b が数えるのは受信だけ、-o に書くのも受信だけです。</source>
        <translation>Writes what was sent too (sends, echo, automatic replies, repeats), in order with what was received. Its time-stamp line ends in " sent". -c and -b count received records only, and -o saves received bytes only.</translation>
    </message>
    <message>
        <source>JSON の行 (-m json) の形式:</source>
        <translation>Form of the JSON lines (-m json):</translation>
    </message>
    <message>
        <source>time は現地時刻と UTC からの差、seconds は最初のレコードからの秒数 (マイクロ秒まで)、direction は received か sent (sent は -x のときだけ)、entry は自分の、peer は相手のアドレスとポート、hex はバイトの小文字の 16 進です。</source>
        <translation>time is the local time with its offset from UTC, seconds the time since the first record (to the microsecond), direction received or sent (sent only with -x), entry this side's and peer the other side's address and port, hex the bytes in lower-case hex.</translation>
    </message>
    <message>
        <source>すべての接続の送受信を、実行しながらパケットキャプチャ (pcapng) として FILE に書きます。</source>
        <translation>Writes what every connection sends and receives to FILE as a packet capture (pcapng), as the run goes.</translation>
    </message>
    <message>
        <source>tls-server の証明書、または tls-client がサーバに求められたときに示す証明書 (PEM、チェーン可)。</source>
        <translation>The certificate of tls-server, or the one tls-client shows when the server asks for it (PEM, a chain allowed).</translation>
    </message>
    <message>
        <source>--cert の秘密鍵 (PEM)。</source>
        <translation>The private key of --cert (PEM).</translation>
    </message>
    <message>
        <source>tls-client がシステムの証明書ストアに加えて信頼する CA 証明書 (PEM)。tls-server では --verify-client でクライアント証明書を確かめる CA です。</source>
        <translation>CA certificates (PEM) tls-client trusts besides the system's store; for tls-server, the CAs --verify-client checks client certificates against.</translation>
    </message>
    <message>
        <source>サーバが待ち受けるアドレス、クライアントと udp が送信元にするアドレス (IPv4 か IPv6)。</source>
        <translation>The address a server listens on, or a client and udp send from (IPv4 or IPv6).</translation>
    </message>
    <message>
        <source>tcp-client と tls-client の送信元ポート。</source>
        <translation>The source port of tcp-client and tls-client.</translation>
    </message>
    <message>
        <source>IPv4 だけ、または IPv6 だけを使います (既定はサーバが両方、クライアントが HOST のアドレスのもの)。</source>
        <translation>IPv4 alone, or IPv6 alone (by default a server takes both, a client the family of HOST's address).</translation>
    </message>
    <message>
        <source>tls-client が SNI で求め、サーバ証明書で確かめる名前 (既定は HOST)。</source>
        <translation>The name tls-client asks for in SNI and checks in the server's certificate (HOST by default).</translation>
    </message>
    <message>
        <source>使う TLS の最も古い版 (既定 1.2)。</source>
        <translation>The oldest TLS version to use (1.2 by default).</translation>
    </message>
    <message>
        <source>使う TLS の最も新しい版 (既定は最新)。</source>
        <translation>The newest TLS version to use (the newest there is by default).</translation>
    </message>
    <message>
        <source>ALPN のプロトコル名 (コンマ区切り): tls-client が示し、tls-server は自分の順で最初に一致したものを選びます。</source>
        <translation>ALPN protocol names, comma-separated: tls-client offers them; tls-server picks the first of its own the client offers.</translation>
    </message>
    <message>
        <source>tls-server がクライアント証明書を求め、--cafile の CA で確かめます。証明書のない接続、確かめられない接続は拒否します。</source>
        <translation>tls-server asks for a client certificate and checks it against the CAs of --cafile. Connections without one, or with one that cannot be checked, are refused.</translation>
    </message>
    <message>
        <source>udp のエコー、自動応答、送信を最後に受信したデータグラムの送信元へ送ります。HOST PORT は要らず、送信は最初の受信で始まります。</source>
        <translation>udp echoes, replies and sends to the sender of the last datagram received. HOST PORT is not needed; sending starts with the first datagram.</translation>
    </message>
    <message>
        <source>マルチキャストの TTL (IPv6 はホップ数、既定 1)。</source>
        <translation>The TTL of multicast datagrams (the hop limit for IPv6; 1 by default).</translation>
    </message>
    <message>
        <source>送信したマルチキャストをこのホストのソケットに返しません。</source>
        <translation>Multicast datagrams sent are not looped back to sockets of this host.</translation>
    </message>
    <message>
        <source>-s のテキストを Shift-JIS でなく UTF-8 で送り、-m txt は受信を UTF-8 として読みます。-r の規則ファイルは変わりません。</source>
        <translation>-s texts are sent as UTF-8 instead of Shift-JIS, and -m txt reads what comes as UTF-8. The rules file of -r is read as always.</translation>
    </message>
    <message>
        <source>コマンドの代わりに、ワークスペース (*.lumox) のソケットを、その設定と自動応答の規則で開きます。</source>
        <translation>In place of a command: opens the sockets of a workspace (*.lumox) with its settings and automatic-reply rules.</translation>
    </message>
    <message>
        <source>ワークスペースのスクリプトも開始します (指定しなければ開始しません)。</source>
        <translation>Starts the workspace's scripts too (without it they never start).</translation>
    </message>
    <message>
        <source>Lua スクリプト FILE を実行します (ARGS は lumox.args)。出力のオプションはスクリプトが開くエントリに働きます。終了ステータスは lumox.exit のコード、最後まで実行すると 0、スクリプトのエラーは 1 です。</source>
        <translation>Runs the Lua script FILE (ARGS are lumox.args). The output options apply to the entries the script opens. The exit status is the code of lumox.exit, 0 when the script runs to its end, 1 on a script error.</translation>
    </message>
    <message>
        <source>N レコード (1 回の読み取り、1 つのデータグラム) で終了します。相手が 2 回に分けて書いた応答は 2 レコードになりえます: 応答そのものを待つには --expect を使います。</source>
        <translation>Stop after N records (one read, one datagram). An answer the peer wrote in two pieces may be two records: to wait for the answer itself, use --expect.</translation>
    </message>
    <message>
        <source>どれかの接続の受信に TEXT (-s と同じエスケープ付き) が現れたら終了します。読み取りの切れ目をまたいでも見つけます。</source>
        <translation>Stop once TEXT (with the escapes of -s) has arrived on any connection, also when it spans several reads.</translation>
    </message>
    <message>
        <source>--expect と同じく、受信のバイトに対する正規表現 (自動応答の規則と同じ PCRE2) で待ちます。</source>
        <translation>As --expect, with a regular expression over the received bytes (PCRE2, as the automatic-reply rules).</translation>
    </message>
    <message>
        <source>--expect と同じく、16 進のバイト列 (?? は任意の 1 バイト) で待ちます。</source>
        <translation>As --expect, with hex bytes (?? for any byte).</translation>
    </message>
    <message>
        <source>SECONDS 秒のあいだ何も送受信しなければ終了します (終了ステータス 3)。</source>
        <translation>Stop when nothing was sent or received for SECONDS (exit status 3).</translation>
    </message>
    <message>
        <source>tcp-client と tls-client が SECONDS 秒で接続 (TLS はハンドシェイクまで) できなければ終了します (終了ステータス 1)。</source>
        <translation>Stop when tcp-client or tls-client has not connected (with TLS, finished the handshake) within SECONDS (exit status 1).</translation>
    </message>
    <message>
        <source>標準入力を届いたとおりに送信します (パイプからはそのまま、端末からは 1 行ずつ。-s と -f の後)。終わりで TCP と TLS の接続は送信側だけ閉じ (FIN)、相手が閉じるまで受信を続けます。</source>
        <translation>Send the standard input as it arrives (raw from a pipe, a line at a time from a terminal; after -s and -f). At its end a TCP or TLS connection closes its sending side (FIN) and receives until the peer closes.</translation>
    </message>
    <message>
        <source>待ち受けるアドレス、接続、切断 (どちらから) とリセット、TLS のバージョンと暗号、最後に合計を標準エラー出力に書きます。</source>
        <translation>On stderr: the address listened on, each connection made or accepted, closed (by which side) or reset, the TLS version and cipher, and the totals at the end.</translation>
    </message>
    <message>
        <source>終了ステータス: 0 終了条件を満たしたか相手が切断した、1 ネットワークまたはファイルのエラー、2 使い方の誤り、3 --timeout か --idle-timeout が先に切れた、4 送信しきれなかった、5 -c、-b、--expect を満たす前に相手が切断した (tcp-client、tls-client)。</source>
        <translation>Exit status: 0 a stop condition was met or the peer closed, 1 network or file error, 2 usage error, 3 --timeout or --idle-timeout ran out first, 4 sends could not all go, 5 the peer closed before -c, -b or --expect was met (tcp-client, tls-client).</translation>
    </message>
    <message>
        <source>IPv4 と IPv6 で待ち受け、接続ごとに HOST PORT へ接続して両方向を中継します。両方向の受信を書きます。-s は接続ごとにサーバへ送ります。</source>
        <translation>Listen on IPv4 and IPv6 and relay each connection to HOST PORT, both ways; what arrives from either side is written. -s sends to the server of each connection.</translation>
    </message>
    <message>
        <source>relay のオプション:</source>
        <translation>Options of relay:</translation>
    </message>
    <message>
        <source>UDP を中継します。クライアントのアドレスごとに HOST PORT へのソケットを開きます。</source>
        <translation>Relay UDP: each client address gets a socket of its own towards HOST PORT.</translation>
    </message>
    <message>
        <source>この秒数どちらの向きにもデータグラムのないクライアントのソケットを閉じます (既定 60)。</source>
        <translation>Close a client's socket after SECONDS without a datagram either way (60 by default).</translation>
    </message>
    <message>
        <source>クライアント側を TLS にします (--cert と --key が必要)。</source>
        <translation>TLS towards the clients (needs --cert and --key).</translation>
    </message>
    <message>
        <source>サーバ側を TLS にします (--cafile、--insecure は tls-client と同じ)。</source>
        <translation>TLS towards the server (--cafile and --insecure as for tls-client).</translation>
    </message>
    <message>
        <source>中継するデータを MS ミリ秒遅らせます。:client はクライアントが送ったものだけ、:server はサーバが送ったものだけです。</source>
        <translation>Delay what is relayed by MS milliseconds; :client only what the client sends, :server only what the server sends.</translation>
    </message>
    <message>
        <source>中継を毎秒 BYTES_PER_S バイトに抑えます。</source>
        <translation>Pace what is relayed to BYTES_PER_S bytes a second.</translation>
    </message>
    <message>
        <source>中継する書き込みを N バイトずつに分けます。</source>
        <translation>Cut the relayed writes into pieces of N bytes.</translation>
    </message>
    <message>
        <source>その向きに N バイト中継したら両方の接続を閉じます。</source>
        <translation>Close both connections once N bytes have been relayed that way.</translation>
    </message>
    <message>
        <source>--cut-after で閉じずにリセットします。</source>
        <translation>Reset the connections at --cut-after instead of closing them.</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>
ファイル:
  %1/Lumox.ini  設定
  %1/Mac.lst    マジックパケット送信の MAC アドレス一覧
フォルダは --config で指定したフォルダです。指定がなければ、Lumox.ini のある
作業フォルダ、それもなければユーザーの設定フォルダ ($XDG_CONFIG_HOME/lumox、
既定では ~/.config/lumox) です。
</source>
        <translation>
Files:
  %1/Lumox.ini  settings
  %1/Mac.lst    MAC address list of the magic packet sender
The folder is the one given with --config; without it, the working folder
when it holds a Lumox.ini; otherwise the user's configuration folder
($XDG_CONFIG_HOME/lumox, by default ~/.config/lumox).
</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>file</translation>
    </message>
    <message>
        <source>このヘルプを表示します。</source>
        <translation>Displays this help.</translation>
    </message>
    <message>
        <source>バージョン情報を表示します。</source>
        <translation>Displays version information.</translation>
    </message>
    <message>
        <source>Lumox.ini と Mac.lst を &lt;dir&gt; に置きます。</source>
        <translation>Keep Lumox.ini and Mac.lst in &lt;dir&gt;.</translation>
    </message>
    <message>
        <source>画面の言語: ja または en。</source>
        <translation>Interface language: ja or en.</translation>
    </message>
    <message>
        <source>使い方: %1 [オプション] [%2]</source>
        <translation>Usage: %1 [options] [%2]</translation>
    </message>
    <message>
        <source>ソケット通信テスタ: TCP サーバとクライアント、UDP ソケット、ブロードキャスト。</source>
        <translation>Socket tester: TCP server and client, UDP and broadcast sockets.</translation>
    </message>
    <message>
        <source>オプション:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>引数:</source>
        <translation>Arguments:</translation>
    </message>
    <message>
        <source>--config にはフォルダを指定してください: '%1'</source>
        <translation>--config needs a folder: '%1'</translation>
    </message>
    <message>
        <source>--lang には ja か en を指定してください ('%1' は指定できません)</source>
        <translation>--lang takes ja or en, not '%1'</translation>
    </message>
    <message>
        <source>開く送信テキスト、または *.lumox のワークスペース。</source>
        <translation>Send text to open, or a *.lumox workspace.</translation>
    </message>
</context>
<context>
    <name>MacListFile</name>
    <message>
        <source>%1  
Mac Address が正しくありません !!   
スキップします</source>
        <translation>%1
Invalid MAC address: the line is skipped.</translation>
    </message>
    <message>
        <source> File Open Error !!  </source>
        <translation>Cannot open the MAC list file.</translation>
    </message>
</context>
<context>
    <name>Resolve</name>
    <message>
        <source>Host IP  Not Found !　　</source>
        <translation>Host not found.</translation>
    </message>
    <message>
        <source>　ＳＯＣＫＥＴ　ＥＲＲＯＲ　</source>
        <translation> SOCKET ERROR </translation>
    </message>
</context>
<context>
    <name>SaveReceived</name>
    <message>
        <source>保存を中止しました。</source>
        <translation>The save was cancelled.</translation>
    </message>
    <message>
        <source>受信データ (*.bin)</source>
        <translation>Received bytes (*.bin)</translation>
    </message>
    <message>
        <source>表示ﾓｰﾄﾞのﾃｷｽﾄ (*.txt)</source>
        <translation>Text of the display mode (*.txt)</translation>
    </message>
    <message>
        <source>受信データの保存</source>
        <translation>Save Received Data</translation>
    </message>
    <message>
        <source>受信データを保存しています...</source>
        <translation>Saving the received data...</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>受信データの保存を中止しました。ファイルは作られていません。

%1</source>
        <translation>Saving the received data was cancelled. No file was made.

%1</translation>
    </message>
    <message>
        <source>受信データを保存できません。

%1
%2</source>
        <translation>Cannot save the received data.

%1
%2</translation>
    </message>
    <message>
        <source>ﾀｲﾑｽﾀﾝﾌﾟ付きﾃｷｽﾄ (*.txt)</source>
        <translation>Text with time stamps (*.txt)</translation>
    </message>
    <message>
        <source>ﾚｺｰﾄﾞ一覧 (*.csv)</source>
        <translation>List of records (*.csv)</translation>
    </message>
    <message>
        <source>受信データの保存を中止しました。ファイルは元のままです。

%1</source>
        <translation>Saving the received data was cancelled. The file was left as it was.

%1</translation>
    </message>
    <message>
        <source>ﾊﾟｹｯﾄｷｬﾌﾟﾁｬ (*.pcapng)</source>
        <translation>Packet Capture (*.pcapng)</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>%1 は通常のﾌｧｲﾙではありません。
設定は読み込まれず、保存もされません。</source>
        <translation>%1 is not a regular file.
Settings are neither read from it nor saved to it.</translation>
    </message>
</context>
<context>
    <name>StringTable</name>
    <message>
        <source>新規にﾌｧｲﾙを作成</source>
        <translation>Create a new file</translation>
    </message>
    <message>
        <source>新規ﾌｧｲﾙ</source>
        <translation>New File</translation>
    </message>
    <message>
        <source>既存のﾌｧｲﾙを開く</source>
        <translation>Open an existing file</translation>
    </message>
    <message>
        <source>開く</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>作業中のﾌｧｲﾙを上書きして保存</source>
        <translation>Save the active file</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>作業中のﾌｧｲﾙを新しい名前で保存</source>
        <translation>Save the active file with a new name</translation>
    </message>
    <message>
        <source>名前をつけて保存</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>ﾌﾟﾘﾝﾀ/印刷ｵﾌﾟｼｮﾝの変更</source>
        <translation>Change the printer and printing options</translation>
    </message>
    <message>
        <source>印刷設定</source>
        <translation>Print Setup</translation>
    </message>
    <message>
        <source>作業中のﾌｧｲﾙを印刷</source>
        <translation>Print the active file</translation>
    </message>
    <message>
        <source>印刷</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>印刷ｲﾒｰｼﾞを表示</source>
        <translation>Show the pages as they will print</translation>
    </message>
    <message>
        <source>印刷ﾌﾟﾚﾋﾞｭｰ</source>
        <translation>Print Preview</translation>
    </message>
    <message>
        <source>電子ﾒｰﾙ ｼｽﾃﾑを使って、作業中の文書を送信/回覧</source>
        <translation>Send the active document through electronic mail</translation>
    </message>
    <message>
        <source>送信</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存</source>
        <translation>Copy the selection and put it on the Clipboard</translation>
    </message>
    <message>
        <source>ｺﾋﾟｰ</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存</source>
        <translation>Cut the selection and put it on the Clipboard</translation>
    </message>
    <message>
        <source>切り取り</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け</source>
        <translation>Insert Clipboard contents</translation>
    </message>
    <message>
        <source>貼り付け</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>直前に行った動作を元に戻す</source>
        <translation>Undo the last action</translation>
    </message>
    <message>
        <source>元に戻す</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示</source>
        <translation>Display program information, version and copyright</translation>
    </message>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>About</translation>
    </message>
    <message>
        <source>ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示</source>
        <translation>Quit the application; prompts to save documents</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>次のｳｨﾝﾄﾞｳに切り替える</source>
        <translation>Switch to the next window pane</translation>
    </message>
    <message>
        <source>次のﾍﾟｲﾝ</source>
        <translation>Next Pane</translation>
    </message>
    <message>
        <source>前のｳｨﾝﾄﾞｳに切り替える</source>
        <translation>Switch back to the previous window pane</translation>
    </message>
    <message>
        <source>前のﾍﾟｲﾝ</source>
        <translation>Previous Pane</translation>
    </message>
    <message>
        <source>ﾂｰﾙ ﾊﾞｰの 表示/非表示</source>
        <translation>Show or hide the toolbar</translation>
    </message>
    <message>
        <source>ﾂｰﾙ ﾊﾞｰの表示切り替え</source>
        <translation>Toggle Toolbar</translation>
    </message>
    <message>
        <source>ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示</source>
        <translation>Show or hide the status bar</translation>
    </message>
    <message>
        <source>ｽﾃｰﾀｽ ﾊﾞｰの表示切り替え</source>
        <translation>Toggle Status Bar</translation>
    </message>
    <message>
        <source>ﾈｯﾄﾜｰｸｱﾀﾞﾌﾟﾀ情報を取得します</source>
        <translation>Show the network adapter information</translation>
    </message>
    <message>
        <source>ﾈｯﾄﾜｰｸｱﾀﾞﾌﾟﾀ情報</source>
        <translation>Network Adapter Information</translation>
    </message>
    <message>
        <source>表示ﾓｰﾄﾞ： ﾍｷｻ(16進変換)</source>
        <translation>Display mode: HEX (hexadecimal)</translation>
    </message>
    <message>
        <source>表示ﾓｰﾄﾞ： ﾍｷｻ(16進)変換</source>
        <translation>Display mode: HEX</translation>
    </message>
    <message>
        <source>表示ﾓｰﾄﾞ： ｷｬﾗｸﾀ変換 (制御文字、図形文字、HEX)</source>
        <translation>Display mode: CHR (control code names, characters, HEX)</translation>
    </message>
    <message>
        <source>表示ﾓｰﾄﾞ： ｷｬﾗｸﾀ変換 (制御文字･･･)</source>
        <translation>Display mode: CHR (control codes...)</translation>
    </message>
    <message>
        <source>表示ﾓｰﾄﾞ： ﾃｷｽﾄ変換 (0x00 は ･ に変換)</source>
        <translation>Display mode: TXT (0x00 shown as a dot)</translation>
    </message>
    <message>
        <source>表示ﾓｰﾄﾞ： ﾃｷｽﾄ変換</source>
        <translation>Display mode: TXT</translation>
    </message>
    <message>
        <source>表示ﾓｰﾄﾞ： ﾃｷｽﾄ変換２(0x00 → ･ , 対応ｷｬﾗｸﾀがないｺｰﾄﾞ → * )</source>
        <translation>Display mode: TXT2 (0x00 as a dot, codes without a character as * )</translation>
    </message>
    <message>
        <source>表示ﾓｰﾄﾞ： ﾃｷｽﾄ変換２</source>
        <translation>Display mode: TXT2</translation>
    </message>
    <message>
        <source>ﾒｲﾝｳｨﾝﾄﾞｳ ｸﾘｱ</source>
        <translation>Clear Send Pane</translation>
    </message>
    <message>
        <source>ｻﾌﾞｳｨﾝﾄﾞｳ　ｸﾘｱ</source>
        <translation>Clear Receive Pane</translation>
    </message>
    <message>
        <source>送信指示ﾀﾞｲｱﾛｸﾞを開きます</source>
        <translation>Show or hide the send dialog</translation>
    </message>
    <message>
        <source>送信指示ﾀﾞｲｱﾛｸﾞ</source>
        <translation>Send Dialog</translation>
    </message>
    <message>
        <source>ﾃﾞｰﾀ受信時、受信ｿｹｯﾄ画面への切り替えを禁止します</source>
        <translation>Keep the current socket when data arrives on another one</translation>
    </message>
    <message>
        <source>画面切替禁止</source>
        <translation>Don't Switch</translation>
    </message>
    <message>
        <source>ﾏｼﾞｯｸﾊﾟｹｯﾄを送信します</source>
        <translation>Send a magic packet</translation>
    </message>
    <message>
        <source>ﾏｼﾞｯｸﾊﾟｹｯﾄ送信</source>
        <translation>Send Magic Packet</translation>
    </message>
    <message>
        <source>Ping Packetを送信します</source>
        <translation>Send ping packets</translation>
    </message>
    <message>
        <source>Ping Packet送信</source>
        <translation>Send Ping Packet</translation>
    </message>
    <message>
        <source>Hex　ｺｰﾄﾞ　変換表示 (選択した部分をHex Codeに変換します)</source>
        <translation>Hex code display (shows the selection as Hex Code)</translation>
    </message>
    <message>
        <source>Hex　ｺｰﾄ ﾞ変換表示</source>
        <translation>Hex Code Display</translation>
    </message>
    <message>
        <source>ﾎｽﾄPCﾎﾟｰﾄ番号を入力</source>
        <translation>Enter the host port number</translation>
    </message>
    <message>
        <source>ﾎｽﾄPCﾎﾟｰﾄ番号</source>
        <translation>Host port number</translation>
    </message>
    <message>
        <source>ｿｹｯﾄの生成</source>
        <translation>Create the socket</translation>
    </message>
    <message>
        <source>ﾎｽﾄPCのIPｱﾄﾞﾚｽまたはPC名を入力</source>
        <translation>Enter the host's IP address or name</translation>
    </message>
    <message>
        <source>ﾎｽﾄのIPｱﾄﾞﾚｽまたはPC名</source>
        <translation>Host IP address or name</translation>
    </message>
    <message>
        <source>ｿｹｯﾄﾀｲﾌﾟの選択</source>
        <translation>Select the socket type</translation>
    </message>
    <message>
        <source>ﾛｰｶﾙPCﾎﾟｰﾄ番号を入力</source>
        <translation>Enter the local port number</translation>
    </message>
    <message>
        <source>ﾛｰｶﾙPCﾎﾟｰﾄ番号</source>
        <translation>Local port number</translation>
    </message>
    <message>
        <source>指定のﾌｧｲﾙを開く</source>
        <translation>Open this document</translation>
    </message>
    <message>
        <source>ﾚﾃﾞｨ</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>　Recive Length</source>
        <translation>  Last read size</translation>
    </message>
    <message>
        <source>受信ﾃﾞｰﾀをﾌｧｲﾙに保存します (受信したﾊﾞｲﾄまたは表示ﾓｰﾄﾞのﾃｷｽﾄ)</source>
        <translation>Save the received data to a file, as bytes or as shown</translation>
    </message>
    <message>
        <source>受信ﾃﾞｰﾀの保存</source>
        <translation>Save Received Data</translation>
    </message>
    <message>
        <source>受信ﾃﾞｰﾀに規則で自動応答します</source>
        <translation>Answer received data automatically by rules</translation>
    </message>
    <message>
        <source>自動応答</source>
        <translation>Auto Reply</translation>
    </message>
    <message>
        <source>送信を一定間隔で繰り返します</source>
        <translation>Repeat a send at a fixed interval</translation>
    </message>
    <message>
        <source>繰り返し送信</source>
        <translation>Repeat Send</translation>
    </message>
    <message>
        <source>TXT ﾓｰﾄﾞの受信ﾃﾞｰﾀを Shift-JIS (CP932) の文字として表示します</source>
        <translation>Shows TXT mode data as Shift-JIS (CP932) characters</translation>
    </message>
    <message>
        <source>ﾃｷｽﾄ表示 CP932</source>
        <translation>Text as CP932</translation>
    </message>
    <message>
        <source>TXT ﾓｰﾄﾞの受信ﾃﾞｰﾀを UTF-8 の文字として表示します</source>
        <translation>Shows TXT mode data as UTF-8 characters</translation>
    </message>
    <message>
        <source>ﾃｷｽﾄ表示 UTF-8</source>
        <translation>Text as UTF-8</translation>
    </message>
    <message>
        <source>現在のｿｹｯﾄの送信待ちのﾃﾞｰﾀを破棄します</source>
        <translation>Drops the bytes still waiting to be sent on the current socket</translation>
    </message>
    <message>
        <source>送信中止</source>
        <translation>Cancel Send</translation>
    </message>
    <message>
        <source>受信ﾃﾞｰﾀの各ﾚｺｰﾄﾞに受信時刻とﾊﾞｲﾄ数を表示します</source>
        <translation>Show the time and length of every received record</translation>
    </message>
    <message>
        <source>ﾀｲﾑｽﾀﾝﾌﾟ表示</source>
        <translation>Time stamps</translation>
    </message>
    <message>
        <source>TLS の証明書と鍵、サーバー証明書の検証を設定します</source>
        <translation>Sets the TLS certificate and key, and server checks</translation>
    </message>
    <message>
        <source>TLS 設定</source>
        <translation>TLS Settings</translation>
    </message>
    <message>
        <source>マルチキャストのインターフェース、TTL、ループバックを設定します</source>
        <translation>Sets the multicast interface, TTL and loop-back</translation>
    </message>
    <message>
        <source>マルチキャスト設定</source>
        <translation>Multicast Settings</translation>
    </message>
    <message>
        <source>受信ﾃﾞｰﾀからﾊﾞｲﾄ列を検索します</source>
        <translation>Finds bytes in the received data</translation>
    </message>
    <message>
        <source>検索</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>次の一致を検索します</source>
        <translation>Finds the next match</translation>
    </message>
    <message>
        <source>次を検索</source>
        <translation>Find Next</translation>
    </message>
    <message>
        <source>前の一致を検索します</source>
        <translation>Finds the previous match</translation>
    </message>
    <message>
        <source>前を検索</source>
        <translation>Find Previous</translation>
    </message>
    <message>
        <source>続けて届いた受信を１ﾚｺｰﾄﾞとする間隔を設定します</source>
        <translation>Sets the gap within which consecutive reads make one record</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑ間隔</source>
        <translation>Frame Gap</translation>
    </message>
    <message>
        <source>表示中の閉じた接続の受信ﾃﾞｰﾀを破棄します</source>
        <translation>Discards the closed connection's data being shown</translation>
    </message>
    <message>
        <source>破棄</source>
        <translation>Discard</translation>
    </message>
    <message>
        <source>閉じた接続の受信ﾃﾞｰﾀの表示と破棄</source>
        <translation>Shows or discards closed connections' data</translation>
    </message>
    <message>
        <source>閉じた接続の受信ﾃﾞｰﾀ</source>
        <translation>Closed Connections' Data</translation>
    </message>
    <message>
        <source>閉じた接続の受信ﾃﾞｰﾀをすべて破棄します</source>
        <translation>Discards all closed connections' data</translation>
    </message>
    <message>
        <source>すべて破棄</source>
        <translation>Discard All</translation>
    </message>
    <message>
        <source>閉じた接続の受信ﾃﾞｰﾀを表示 (読み取り専用)</source>
        <translation>Shows a closed connection's data (read-only)</translation>
    </message>
    <message>
        <source>保存したﾌﾚｰﾑを送るﾊﾟﾈﾙを表示します</source>
        <translation>Shows the panel that sends saved frames</translation>
    </message>
    <message>
        <source>ﾌﾚｰﾑ送信ﾊﾟﾈﾙ</source>
        <translation>Frame Panel</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽのｿｹｯﾄ、規則、ﾌﾚｰﾑを開きます</source>
        <translation>Opens the sockets, rules and frames of a workspace</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽを開く</source>
        <translation>Open Workspace</translation>
    </message>
    <message>
        <source>ｿｹｯﾄ、規則、ﾌﾚｰﾑをﾜｰｸｽﾍﾟｰｽに保存します</source>
        <translation>Saves the sockets, rules and frames as a workspace</translation>
    </message>
    <message>
        <source>ﾜｰｸｽﾍﾟｰｽの保存</source>
        <translation>Save Workspace</translation>
    </message>
    <message>
        <source>接続が切れたら再接続します</source>
        <translation>Connects again when the connection ends</translation>
    </message>
    <message>
        <source>再接続</source>
        <translation>Reconnect</translation>
    </message>
    <message>
        <source>Lua スクリプトを実行し、停止します</source>
        <translation>Runs and stops Lua scripts</translation>
    </message>
    <message>
        <source>スクリプト</source>
        <translation>Scripts</translation>
    </message>
</context>
</TS>