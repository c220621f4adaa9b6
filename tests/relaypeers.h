#pragma once
// Python peers on both sides of a relay: a server that listens on 127.0.0.1 and a client
// that connects, each sending SIZE random bytes while it reads what comes, and printing
// the SHA-256 of both. Modes: "eof" (each half-closes after sending and reads to the
// end), "exact" (each reads SIZE bytes; for TLS, which has no half-close), "reply" (the
// server reads to the end, then answers with what it counted: a half-closed client
// still gets it), "reset" (the server resets the connection once it has read SIZE).
// TLS: the server's "CERT:KEY", the client's "tls" (any certificate).
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace relaypeer {

inline const char *Script()
{
    return R"PY(
import hashlib, os, socket, ssl, sys, threading
role, size, port, mode = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
tls = sys.argv[5] if len(sys.argv) > 5 else ''
count = int(sys.argv[6]) if len(sys.argv) > 6 else 1
out = []
def say(*a):
    print(*a, flush=True)
def pump_out(s, n, half):
    h = hashlib.sha256(); left = n
    while left > 0:
        b = os.urandom(min(left, 1 << 20)); h.update(b); s.sendall(b); left -= len(b)
    if half:
        s.shutdown(socket.SHUT_WR)
    out.append('sent %s %d' % (h.hexdigest(), n))
def pump_in(s, n):
    h = hashlib.sha256(); got = 0; buf = bytearray(1 << 20); mv = memoryview(buf)
    try:
        while n < 0 or got < n:
            k = s.recv_into(mv, len(buf) if n < 0 else min(len(buf), n - got))
            if k == 0:
                break
            h.update(mv[:k]); got += k
    except (ConnectionResetError, ssl.SSLError, OSError) as e:
        return h, got, 'reset'
    return h, got, ''
def run(s):
    if mode == 'reply' and role == 'server':
        h, got, err = pump_in(s, -1)
        s.sendall(('counted %d %s\n' % (got, h.hexdigest())).encode()); s.close(); return
    if mode == 'reset' and role == 'server':
        pump_in(s, size)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b'\x01\0\0\0\0\0\0\0'); s.close(); return
    sender = threading.Thread(target=pump_out, args=(s, size, mode in ('eof', 'reply')))
    sender.start()
    h, got, err = pump_in(s, size if mode == 'exact' else -1)
    if err:
        say('reset', got)
    sender.join()
    for line in out: say(line)
    say('recv %s %d' % (h.hexdigest(), got))
    if mode == 'reply':
        pass
    s.close()
if role == 'server':
    ls = socket.socket(); ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ls.bind(('127.0.0.1', port)); ls.listen(1024)
    say('port', ls.getsockname()[1])
    ctx = None
    if tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); c, k = tls.split(':'); ctx.load_cert_chain(c, k)
    for i in range(count):
        s, a = ls.accept()
        if ctx:
            s = ctx.wrap_socket(s, server_side=True)
        run(s)
else:
    s = socket.create_connection(('127.0.0.1', port))
    if tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT); ctx.check_hostname = False; ctx.verify_mode = ssl.CERT_NONE
        s = ctx.wrap_socket(s, server_hostname='localhost')
    if mode == 'reply':
        pump_out(s, size, True)
        data = b''
        try:
            while True:
                b = s.recv(4096)
                if not b: break
                data += b
        except OSError:
            say('reset')
        for line in out: say(line)
        say(data.decode().strip())
    else:
        run(s)
)PY";
}

// role "server" (port 0: any) or "client"; started, and for a server its port read.
inline bool Start(QProcess &process, const QString &role, qint64 size, quint16 port, const QString &mode,
                  const QString &tls = QString(), quint16 *listening = nullptr, int count = 1)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"), QString::fromLatin1(Script()), role, QString::number(size),
                   QString::number(port), mode, tls, QString::number(count)});
    if (!process.waitForStarted(10000))
        return false;
    if (!listening)
        return true;
    // Python may take a while to start on a busy machine; the line comes whole.
    for (int i = 0; i < 60 && !process.canReadLine(); ++i)
        process.waitForReadyRead(1000);
    const QByteArray line = process.readLine().trimmed();
    if (!line.startsWith("port "))
        return false;
    *listening = quint16(line.mid(5).toUInt());
    return *listening != 0;
}

// The lines the peer printed, once it has ended (the event loop runs meanwhile).
inline QList<QByteArray> Lines(QProcess &process)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

// "sent HEX N" / "recv HEX N" as "HEX N".
inline QByteArray Field(const QList<QByteArray> &lines, const char *what)
{
    for (const QByteArray &line : lines)
        if (line.startsWith(what))
            return line.mid(qsizetype(qstrlen(what)) + 1);
    return QByteArray();
}

} // namespace relaypeer
