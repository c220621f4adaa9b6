// lumox-cli script FILE [ARGS...]: its status, and the output options on its entries.
#include "tests/cli/cli_peer.h"
#include "tests/pydevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Small Lua scripts are written into one temporary directory and run by lumox-cli as a child,
// whose exit status, stdout and stderr are then checked. Where a script needs a peer, a Python
// process listens on a port of the system's choice and prints it as its first line; the test reads
// that line and hands the port to the script as its first argument. The peer must therefore be
// started, and its line read, before the run.
class TestCliScript : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Truncate lets the data rows reuse one name without leftovers of a longer script. The file is
    // closed on return, so the child reads all of it; a file that cannot be opened gives an empty
    // path.
    QString Write(const char *name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(text);
        return path;
    }

private slots:
    void status_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("status");
        // Empty means that stderr must be empty, not that it goes unchecked.
        QTest::addColumn<QString>("says");
        QTest::newRow("ends") << QByteArray("local x = 1\n") << 0 << QString();
        QTest::newRow("exit code") << QByteArray("lumox.exit(7)\nerror('not reached')\n") << 7 << QString();
        // pcall would catch an ordinary error and let the next line run, giving status 1; 5 shows
        // that the exit is not held back by it.
        QTest::newRow("exit in pcall") << QByteArray("pcall(lumox.exit, 5)\nerror('not reached')\n") << 5 << QString();
        QTest::newRow("error") << QByteArray("\nlocal t = nil\nprint(t.x)\n") << 1
                               << QStringLiteral("s.lua:3: attempt to index a nil value (local 't')");
        QTest::newRow("os.execute") << QByteArray("os.execute('true')\n") << 1
                                    << QStringLiteral("s.lua:1: attempt to call a nil value (field 'execute')");
        // What follows the file name belongs to the script, even when it looks like an option: -x
        // is the first argument, and "b c" stays one. With two arguments the line reads 2, -x, b
        // c, joined by tabs.
        QTest::newRow("log and args") << QByteArray("lumox.log(#lumox.args, lumox.args[1], lumox.args[2])\n") << 0
                                      << QStringLiteral("2\t-x\tb c");
    }
    // What the script says goes to stderr; its status is the run's.
    void status()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, status);
        QFETCH(QString, says);
        Write("s.lua", source);
        // Run where the file is: the message names it as it was given.
        const QString here = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        const CliRun r = RunCli({QStringLiteral("script"), QStringLiteral("s.lua"), QStringLiteral("-x"), QStringLiteral("b c")});
        // Put back before the checks, since a failing QCOMPARE returns at once and would leave
        // later tests in this directory.
        QDir::setCurrent(here);
        QCOMPARE(r.status, status);
        QCOMPARE(r.out, QByteArray());
        if (says.isEmpty())
            QCOMPARE(r.err, QByteArray());
        else
            QVERIFY2(QString::fromUtf8(r.err).contains(says), r.err.constData());
    }

    void missingFile()
    {
        const CliRun r = RunCli({QStringLiteral("script"), m_dir.filePath(QStringLiteral("none.lua"))});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("none.lua"), r.err.constData());
    }

    // -w ends a script that never waits, with its own status.
    void timeoutEndsLoop()
    {
        const QString path = Write("loop.lua", "while true do end\n");
        const CliRun r = RunCli({QStringLiteral("-w"), QStringLiteral("0.3"), QStringLiteral("script"), path});
        QCOMPARE(r.status, 3);
    }

    // A script that ends right after a large send: the run waits until it has gone.
    void endsAfterItsSendsHaveGone()
    {
        // The peer sleeps before its first read, so that much of the 16 MiB can still be waiting
        // when the script ends. It counts up to the end of the stream and prints the total.
        PyDevice device(R"(
import socket, time
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
time.sleep(0.5)
n = 0
while True:
    d = c.recv(1 << 16)
    if not d: break
    n += len(d)
print(n, flush=True)
)");
        const QString port = device.FirstLine();
        const QString script = Write("bulk.lua", R"(
local e = assert(lumox.connect("TCP Client", "127.0.0.1", tonumber(lumox.args[1])))
e:send_bytes(string.rep("x", 16 << 20))
)");
        const CliRun r = RunCli({QStringLiteral("-q"), QStringLiteral("script"), script, port}, 60000);
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(device.Finish(nullptr, 30000), 0);
        // The peer's second line, 16777216: a smaller count would mean that the end of the script
        // cut the send short.
        QCOMPARE(device.FirstLine(), QString::number(16 << 20));
    }

    // The output options apply to what the script's entries receive.
    void outputOptions()
    {
        // Anything but bye from the script makes the peer leave with status 3, which the last
        // check of this test catches.
        PyDevice device(R"(
import socket
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
c.sendall(b'hello\r\n')
if c.recv(10) != b'bye': raise SystemExit(3)
)");
        const QString port = device.FirstLine();
        // The script waits for the CR LF before it answers and closes, so the whole greeting has
        // been received by then.
        const QString script = Write("talk.lua", R"(
local e = assert(lumox.connect("TCP Client", "127.0.0.1", tonumber(lumox.args[1])))
assert(e:expect("<CR><LF>", {timeout = 5000}))
e:send("bye")
e:close()
)");
        const QString save = m_dir.filePath(QStringLiteral("saved.bin"));
        const CliRun r = RunCli({QStringLiteral("-m"), QStringLiteral("raw"), QStringLiteral("-o"), save,
                                 QStringLiteral("script"), script, port});
        QCOMPARE(r.status, 0);
        // Only received bytes are written out: the bye that was sent is missing here and in the
        // save file, and raw mode keeps the CR LF as it came.
        QCOMPARE(r.out, QByteArray("hello\r\n"));
        QFile saved(save);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("hello\r\n"));
        QCOMPARE(device.Finish(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCliScript)
#include "tst_script.moc"
