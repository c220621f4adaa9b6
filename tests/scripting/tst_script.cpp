// Scripts against real devices on loopback: Python programs that play a login prompt, a
// Modbus unit and two clients, each checking what it got.
#include "history/historybudget.h"
#include "scripting/script.h"
#include "sockets/commsocket.h"
#include "sockets/sockettable.h"
#include "tests/pydevice.h"
#include "tests/tlspeers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Prompt, user, password, command; the answer comes in pieces, a pause between them.
const char *const kLoginDevice = R"(
import socket, sys, time
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
f = c.makefile('rb')
def piece(b): c.sendall(b); time.sleep(0.05)
piece(b'Welcome\r\nlog'); piece(b'in: ')
if f.readline() != b'admin\r\n': sys.exit(3)
piece(b'Pass'); piece(b'word: ')
if f.readline() != b'secret\r\n': sys.exit(4)
piece(b'> ')
if f.readline() != b'show temp\r\n': sys.exit(5)
piece(b'temp='); piece(b'23.'); piece(b'5 C\r\n> ')
if f.readline() != b'ok 23.5\r\n': sys.exit(6)
c.close()
)";

// Each expect has to match text that the device sends in separate pieces, such as "log" and "in:
// ". The device accepts only "secret" followed by a real CR LF, so send must turn <CR><LF> into
// those two bytes. The regex includes " C" and the line end because "temp=23." arrives before "5
// C"; without them it could match early with the value "23.". The captured group comes back as the
// second result and goes out again as "ok 23.5".
const char *const kLoginScript = R"(
local e = assert(lumox.connect("TCP Client", "127.0.0.1", tonumber(lumox.args[1])))
assert(e:expect("login: ", {timeout = 5000}))
e:send("admin", {crlf = true})
assert(e:expect("Password: ", {timeout = 5000}))
e:send("secret<CR><LF>")
assert(e:expect("> ", {timeout = 5000}))
e:send("show temp", {crlf = true})
local line, value = e:expect("temp=([0-9.]+) C\r\n", {regex = true, timeout = 5000})
assert(line == "temp=23.5 C\r\n", line)
assert(e:expect("> ", {timeout = 5000}))
e:send("ok " .. value, {crlf = true})
lumox.log("value", value)
)";

// Reads holding registers 0 and 1 of unit 1, checking the CRC of every request.
const char *const kModbusDevice = R"(
import socket, sys, struct
def crc(b):
    r = 0xFFFF
    for x in b:
        r ^= x
        for _ in range(8):
            r = (r >> 1) ^ 0xA001 if r & 1 else r >> 1
    return struct.pack('<H', r)
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
for i in range(5):
    q = b''
    while len(q) < 8:
        d = c.recv(8 - len(q))
        if not d: sys.exit(2)
        q += d
    if q[:6] != bytes([1, 3, 0, 0, 0, 2]) or crc(q[:6]) != q[6:]: sys.exit(3)
    body = bytes([1, 3, 4, 0, 40 + i, 1, i])
    c.sendall(body[:3]); c.sendall(body[3:] + crc(body))
c.close()
)";

// The pattern covers nine bytes: address, function, byte count, four data bytes and two CRC bytes.
// For i = 2 the data bytes are 0, 42, 1, 2, so unpacking two big-endian words from position 4 (Lua
// counts from 1) gives 42 and 258, which is 40 + i and 256 + i. lumox.checksum has to return its
// bytes in the order they have on the wire, since it is compared directly with frame:sub(8).
const char *const kModbusScript = R"(
local e = assert(lumox.connect("TCP Client", "127.0.0.1", tonumber(lumox.args[1])))
for i = 0, 4 do
  e:send_bytes(lumox.unhex("01 03 00 00 00 02"), {checksum = "crc16-modbus"})
  local frame = assert(e:expect("01 03 04 ?? ?? ?? ?? ?? ??", {hex = true, timeout = 5000}))
  assert(lumox.checksum("crc16-modbus", frame:sub(1, 7)) == frame:sub(8), "bad CRC " .. lumox.hex(frame))
  local r0, r1 = string.unpack(">I2>I2", frame, 4)
  assert(r0 == 40 + i and r1 == 256 + i, lumox.hex(frame))
end
)";

// Two clients at once, each sending three lines and expecting them back numbered.
const char *const kTwoClients = R"(
import socket, sys, threading
port = int(sys.argv[1])
bad = []
def client(name):
    c = socket.create_connection(('127.0.0.1', port))
    f = c.makefile('rb')
    for i in range(3):
        c.sendall(b'%s %d\n' % (name, i))
        if f.readline() != b'%d: %s %d\n' % (i + 1, name, i): bad.append(name)
    c.close()
ts = [threading.Thread(target=client, args=(n,)) for n in (b'a', b'b')]
for t in ts: t.start()
for t in ts: t.join()
sys.exit(1 if bad else 0)
)";

// Port 0 lets the system choose, so the script logs the real port for the test to hand to the
// clients. Either client may be accepted first; the counts are keyed by entry and each client
// checks only its own numbering. A client sends its next line only after reading an answer, so one
// line from each per round keeps both moving.
const char *const kServerScript = R"(
local server = assert(lumox.listen("TCP Server", 0))
lumox.log("port", server.local_port)
local a = assert(server:accept(5000))
local b = assert(server:accept(5000))
local counts = {[a] = 0, [b] = 0}
for round = 1, 3 do
  for _, c in ipairs({a, b}) do
    local line = assert(c:expect("[^\n]*\n", {regex = true, timeout = 5000}))
    counts[c] = counts[c] + 1
    c:send_bytes(counts[c] .. ": " .. line)
  end
end
)";

} // namespace

// Each test writes a Lua source, builds a CScript on a fresh table, starts it and turns the event
// loop until it ends. Many of the checks are asserts inside the Lua source: a failed one ends the
// script with an error, which is why the tests compare Error() with an empty string.
class TestScript : public QObject
{
    Q_OBJECT
private:
    // One directory serves all the tests, so a name such as x.lua is written again by several of
    // them.
    QTemporaryDir m_dir;
    // Replaced for every test. The scripts are locals of the test methods, so they are gone before
    // cleanup() destroys the table they were built on.
    std::unique_ptr<CSocketTable> m_table;

    // Gives the full path of the written file, or an empty string when it can't be opened. The
    // file is closed when f goes out of scope, so its contents are on disk before a script is made
    // from the path.
    QString Write(const char *name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(text);
        return path;
    }
    std::unique_ptr<CScript> Make(const QString &path, const QStringList &args = {})
    {
        auto script = std::make_unique<CScript>(*m_table, path, args);
        // Carries what the table's entries receive to the script. The connection goes away with
        // whichever of the two objects is destroyed first.
        connect(m_table.get(), &CSocketTable::Received, script.get(), &CScript::EntryReceived);
        return script;
    }
    // Polls the state while the event loop runs, since the scripts need that loop to get on.
    // Returns a bool instead of using QVERIFY here, because QVERIFY would only leave this helper
    // and not the test that called it.
    static bool WaitEnd(CScript &script, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (script.GetState() != CScript::State::Ended && !deadline.hasExpired())
            QTest::qWait(5);
        return script.GetState() == CScript::State::Ended;
    }

private slots:
    // Qt Test calls init() and cleanup() around each test function and around each data row, so no
    // entry is carried from one row to the next.
    void init() { m_table = std::make_unique<CSocketTable>(std::make_shared<CHistoryBudget>()); }
    void cleanup() { m_table.reset(); }

    void loginExchange()
    {
        PyDevice device(kLoginDevice);
        const QString port = device.FirstLine();
        QVERIFY(!port.isEmpty());
        auto script = Make(Write("login.lua", kLoginScript), {port});
        // The spy has to exist before Start(), or a line logged early would be missed.
        QSignalSpy log(script.get(), &CScript::Log);
        QVERIFY(script->Start());
        QVERIFY(WaitEnd(*script));
        QCOMPARE(script->Error(), QString());
        QCOMPARE(script->ExitStatus(), 0);
        QByteArray why;
        // The device's status tells which step went wrong: 3 for the user, 4 for the password, 5
        // for the command, 6 for the value sent back.
        QCOMPARE(device.Finish(&why), 0);
        QCOMPARE(log.size(), 1);
        // lumox.log joins its arguments with a tab, so two arguments arrive as one string.
        QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("value\t23.5"));
    }

    // The device sends three bytes of each answer first and the other six afterwards, so expect
    // must keep an incomplete frame until the rest is there. The device ends with 0 only after
    // five requests with the right bytes and CRC.
    void modbusPoll()
    {
        PyDevice device(kModbusDevice);
        const QString port = device.FirstLine();
        auto script = Make(Write("modbus.lua", kModbusScript), {port});
        QVERIFY(script->Start());
        QVERIFY(WaitEnd(*script));
        QCOMPARE(script->Error(), QString());
        QCOMPARE(script->ExitStatus(), 0);
        QCOMPARE(device.Finish(), 0);
    }

    void serverAnswersTwoClients()
    {
        auto script = Make(Write("server.lua", kServerScript));
        QSignalSpy log(script.get(), &CScript::Log);
        QVERIFY(script->Start());
        QTRY_COMPARE(log.size(), 1);
        // The logged line is "port", a tab and the number; section 1 is the part after the tab.
        const QString port = log.at(0).at(0).toString().section(u'\t', 1);
        PyDevice clients(kTwoClients, {port});
        QByteArray why;
        // Finish() turns the event loop while it waits. A blocking wait on the process would hang
        // here, as the script could not answer the clients.
        QCOMPARE(clients.Finish(&why), 0);
        QVERIFY(WaitEnd(*script));
        QCOMPARE(script->Error(), QString());
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("message");
        QTest::newRow("error") << QByteArray("local x = 1\nerror('boom')\n") << QStringLiteral("e.lua:2: boom");
        QTest::newRow("bad argument") << QByteArray("\n\nlumox.sleep('soon')\n") << QStringLiteral("e.lua:3: bad argument #1 to 'sleep'");
        QTest::newRow("syntax") << QByteArray("if then\n") << QStringLiteral("e.lua:1: unexpected symbol near 'then'");
        QTest::newRow("os.execute") << QByteArray("os.execute('touch /tmp/x')\n") << QStringLiteral("e.lua:1: attempt to call a nil value (field 'execute')");
        QTest::newRow("io.popen") << QByteArray("\nio.popen('true')\n") << QStringLiteral("e.lua:2: attempt to call a nil value (field 'popen')");
        QTest::newRow("os.exit") << QByteArray("os.exit(0)\n") << QStringLiteral("e.lua:1: attempt to call a nil value (field 'exit')");
        QTest::newRow("require") << QByteArray("require('socket')\n") << QStringLiteral("e.lua:1: attempt to call a nil value (global 'require')");
        QTest::newRow("bytecode") << QByteArray("assert(load(string.dump(function() end)))\n") << QStringLiteral("e.lua:1: attempt to load a binary chunk (mode is 't')");
        // Asking for mode 'b' changes nothing: the message still reports mode 't', so a script
        // can't widen what load accepts.
        QTest::newRow("bytecode with mode") << QByteArray("assert(load(string.dump(function() end), 'x', 'b'))\n") << QStringLiteral("e.lua:1: attempt to load a binary chunk (mode is 't')");
        QTest::newRow("error object") << QByteArray("error({})\n") << QStringLiteral("e.lua:1: (error object is a table value)");
        // Only the start of the message is compared, up to the colon after the file name.
        QTest::newRow("missing file") << QByteArray() << QStringLiteral("/missing.lua: ");
    }
    void errors()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, message);
        const QString path = source.isEmpty() ? m_dir.filePath(QStringLiteral("missing.lua")) : Write("e.lua", source);
        // The script is opened by its bare name, which needs this directory to be current. The
        // setting holds for the whole process and stays after the test; the other tests pass full
        // paths.
        QDir::setCurrent(m_dir.path());
        auto script = Make(source.isEmpty() ? path : QStringLiteral("e.lua"));
        QSignalSpy finished(script.get(), &CScript::Finished);
        // The result is not checked, since a syntax error or a missing file may fail before any
        // Lua runs. The state, a single Finished and the error text decide instead.
        script->Start();
        QVERIFY(WaitEnd(*script));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(script->ExitStatus(), CScript::kExitError);
        QVERIFY2(script->Error().contains(message), qPrintable(script->Error()));
    }

    // Load in text mode still works, with its environment.
    void textLoadAndExit()
    {
        // The chunk sees only the table given as its environment, so v is 7. If lumox.exit
        // returned, the error after it would change both the status and Error().
        auto script = Make(Write("x.lua", "local f = assert(load('return v', 'c', 't', {v = 7}))\n"
                                          "assert(f() == 7 and os.time() > 0 and os.execute == nil)\n"
                                          "lumox.exit(f())\nerror('not reached')\n"));
        script->Start();
        QVERIFY(WaitEnd(*script));
        QCOMPARE(script->Error(), QString());
        QCOMPARE(script->ExitStatus(), 7);
    }

    // A loop that never calls a waiting function leaves the event loop turning, in a
    // coroutine of the script's too; Stop ends it.
    void loopForeverStops_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("script") << QByteArray("local n = 0\nwhile true do n = n + 1 end\n");
        QTest::newRow("coroutine") << QByteArray("local co = coroutine.create(function() while true do end end)\n"
                                                 "print(coroutine.resume(co))\n");
        // Stop has to get through both pcalls. If it arrived as an ordinary Lua error, the inner
        // pcall would catch it and the script would run on to its normal end.
        QTest::newRow("wrapped, in pcall") << QByteArray("pcall(coroutine.wrap(function() pcall(function() while true do end end) end))\n");
    }
    void loopForeverStops()
    {
        QFETCH(QByteArray, source);
        auto script = Make(Write("loop.lua", source));
        QSignalSpy finished(script.get(), &CScript::Finished);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start(10);
        QVERIFY(script->Start());
        // Ten ticks of a 10 ms timer can only be counted if the endless Lua loop keeps giving
        // control back to the event loop.
        QTRY_VERIFY(ticks >= 10);
        QCOMPARE(script->GetState(), CScript::State::Running);
        script->Stop();
        // Checked without waiting: Stop() must have emitted Finished by the time it returns.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(script->ExitStatus(), CScript::kExitStopped);
    }

    // Waiting calls work inside the script's own coroutines, which yield as usual.
    void coroutinesWait()
    {
        // A sleep inside a coroutine must suspend the whole script and not yield to the
        // coroutine's caller, or f(1) would not get 2 from the script's own yield. The second call
        // makes b 10 and returns 20. table.sort is a C function that Lua can't yield through, so a
        // sleep in its comparator must raise an error.
        auto script = Make(Write("co.lua", R"(
local f = coroutine.wrap(function(a)
  lumox.sleep(5)
  local b = coroutine.yield(a + 1)
  lumox.sleep(5)
  return b * 2
end)
assert(f(1) == 2)
assert(f(10) == 20)
local co = coroutine.create(function() lumox.sleep(1); error("inner") end)
local ok, why = coroutine.resume(co)
assert(not ok and why:find("inner"), why)
assert(select(2, pcall(table.sort, {3, 2, 1}, function(x, y) lumox.sleep(1) return x < y end)):find("cannot wait"))
lumox.exit(3)
)"));
        script->Start();
        QVERIFY(WaitEnd(*script));
        QCOMPARE(script->Error(), QString());
        QCOMPARE(script->ExitStatus(), 3);
    }

    // The cap ends a script that would take every byte of the machine.
    void memoryCap()
    {
        // Appending #t makes each string different, and all stay reachable through t, so
        // collecting garbage can't help. At over 4096 bytes each, fewer than 4096 of them fit
        // under the 16 MiB cap.
        auto script = Make(Write("grow.lua", "local t = {}\nwhile true do t[#t + 1] = string.rep('x', 4096) .. #t end\n"));
        script->SetMemoryCap(size_t(16) << 20);
        script->Start();
        QVERIFY(WaitEnd(*script, 30000));
        QCOMPARE(script->ExitStatus(), CScript::kExitError);
        QVERIFY2(script->Error().contains(QStringLiteral("grow.lua:2: not enough memory")), qPrintable(script->Error()));
    }

    // Bytes that came between a send and its expect are found; a time-out gives nil;
    // read takes the rest of the read the last match ended in.
    void expectAndRead()
    {
        // The 0.2 s pause keeps "next" apart from " tail": the script sleeps 100 ms and then waits
        // 20 ms in the expect that times out, so it normally reads " tail" first. That failed
        // expect must leave " tail" unread.
        PyDevice device(R"(
import socket, time
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
c.recv(10); c.sendall(b'pong tail')
time.sleep(0.2); c.sendall(b'next')
c.recv(10)
)");
        const QString port = device.FirstLine();
        // A read that times out and a read on a closed entry both give nil; the second result
        // "closed" marks the latter.
        auto script = Make(Write("x.lua", R"(
local e = assert(lumox.connect("TCP Client", "127.0.0.1", tonumber(lumox.args[1])))
e:send("ping")
lumox.sleep(100)
assert(e:expect("pong") == "pong")
assert(e:expect("pong", {timeout = 20}) == nil)
assert(e:read(1000) == " tail")
assert(e:read(1000) == "next")
assert(e:read(20) == nil)
e:send("bye")
e:close()
local gone, why = e:read(10)
assert(gone == nil and why == "closed", why)
)"), {port});
        script->Start();
        QVERIFY(WaitEnd(*script));
        QCOMPARE(script->Error(), QString());
        QCOMPARE(device.Finish(), 0);
    }

    // Both ends of TLS in one script: the client is connected once its handshake is done,
    // checked against the CA given, and refused without it unless verify is off.
    void tlsBothEnds()
    {
        tlspeer::Certificates certs;
        QVERIFY(certs.ok);
        // Both ends share one event loop. connect returns only after the handshake, before the
        // script calls accept, so the server side must shake hands while the script is still
        // waiting in connect.
        auto script = Make(Write("tls.lua", R"(
local s = assert(lumox.listen("TLS Server", 0, {cert = lumox.args[1], key = lumox.args[2]}))
local c = assert(lumox.connect("TLS Client", "localhost", s.local_port, {ca_file = lumox.args[3], timeout = 10000}))
local a = assert(s:accept(10000))
c:send("hello")
assert(a:expect("hello", {timeout = 5000}))
a:send("back")
assert(c:expect("back", {timeout = 5000}))
local bad, why = lumox.connect("TLS Client", "localhost", s.local_port, {timeout = 10000})
assert(bad == nil and why:find("TLS Handshake"), why)
assert(lumox.connect("TLS Client", "localhost", s.local_port, {verify = false, timeout = 10000}))
)"), {certs.Path(QStringLiteral("good.crt")), certs.Path(QStringLiteral("good.key")), certs.Path(QStringLiteral("ca.crt"))});
        script->Start();
        QVERIFY(WaitEnd(*script, 30000));
        QCOMPARE(script->Error(), QString());
    }

    void connectRefused()
    {
        // Failures to connect come back as nil and a reason, not as Lua errors. That holds for a
        // refused port and for "Ping Socket", a kind that connect doesn't open.
        auto script = Make(Write("x.lua", R"(
local e, why = lumox.connect("TCP Client", "127.0.0.1", 1)
assert(e == nil and why:find("TCP Client Connect"), why)
local k, why2 = lumox.connect("Ping Socket", "127.0.0.1", 1)
assert(k == nil and why2, why2)
)"));
        script->Start();
        QVERIFY(WaitEnd(*script));
        QCOMPARE(script->Error(), QString());
        // Neither failed connect may leave an entry behind in the table.
        QCOMPARE(m_table->Count(), 0);
    }
};

// Runs with a QCoreApplication, which gives the event loop the scripts need without a display.
QTEST_GUILESS_MAIN(TestScript)
#include "tst_script.moc"
