// korvane-cli as scripts run it: the real executable, against fake proxies on loopback.
#include "checker/CheckRun.h"
#include "cli/JudgeRequest.h"
#include "cli/JudgeServer.h"
#include "proxylist/ProxyFilter.h"
#include "proxylist/ProxyList.h"
#include "proxylist/ProxyWriter.h"
#include "tests/common/EchoServer.h"
#include "tests/common/FakeProxy.h"
#include "tests/common/RunToEnd.h"
#include "tests/common/ServerProcess.h"
#include "tests/common/TestFiles.h"

#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <deque>
#include <future>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>

namespace {
struct Outcome
{
    int code = -1;
    QByteArray out, err;
};

// A command line; its exit status, output and part of its errors; the requests the silent and the closing proxies
// got; whether socket() fails.
using CommandLine = std::tuple<QString, int, QByteArray, QByteArray, int, bool>;
using Signalling = std::tuple<QList<int>, int, QString>;

Outcome finish(QProcess &process)
{
    QSignalSpy finished(&process, &QProcess::finished);
    if (process.state() != QProcess::NotRunning && !finished.wait(30000)) {
        process.kill();
        process.waitForFinished(5000); // a crash, not the exit status 0 it had before
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// The result lines with each time written N, in either form: times differ from run to run.
QByteArrayList withoutTimes(const QByteArray &results)
{
    static const QRegularExpression time("(\t|\"ms\": )[0-9]+(\t|,)");
    return QString::fromLatin1(results).replace(time, "\\1N\\2").toLatin1().split('\n');
}

// Everything a terminal's or a connection's other side writes until it closes, then the descriptor closed.
QByteArray readToEnd(int fd)
{
    QByteArray text;
    char chunk[4096];
    for (ssize_t got = 0; (got = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, got);
    ::close(fd);
    return text;
}

// A connection to the loopback port that has sent the request, blocking at most 15 s at a time; -1 for none.
int connectTo(quint16 port, const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval wait{15, 0};
    const sockaddr_in to{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}, {}};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0 &&
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0 &&
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size())
        return fd;
    ::close(fd);
    return -1;
}
} // namespace

class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    FakeProxy m_silent{FakeProxy::Silent};
    FakeProxy m_socks4{FakeProxy::Socks4Echo};
    FakeProxy m_other{FakeProxy::EchoOtherAddress};
    // A refused port: a dead echo host, and a proxy that gives "Error".
    FakeProxy m_dead{FakeProxy::Refused};
    // Passes each page on from its echo host, or a 502 when that host is gone.
    FakeProxy m_relay{FakeProxy::ForwardsAddingXff};
    // Proxies that answer nothing known: the client's words sent back, or the close.
    FakeProxy m_echoing{FakeProxy::EchoesBack};
    FakeProxy m_closing{FakeProxy::ClosesSilently};
    // m_once and m_dying stop listening once asked: echo hosts that die during a run.
    EchoServer m_echo, m_once, m_dying;
    // korvane-cli judge, the echo host of the grades; how long it held a request that never ended.
    std::unique_ptr<QProcess> m_judge;
    quint16 m_judgePort = 0;
    std::future<qint64> m_heldMs;

    // A shell running the command; the test's own event loop keeps serving the fake proxies meanwhile.
    std::unique_ptr<QProcess> shell(const QString &command, const std::function<void()> &childSetup = {})
    {
        auto process = std::make_unique<QProcess>();
        if (childSetup)
            process->setChildProcessModifier(childSetup);
        process->start("sh", {"-c", command});
        process->closeWriteChannel();
        return process;
    }

    // korvane-cli check, in place of the shell, its standard error on a terminal whose other side is terminal.
    std::unique_ptr<QProcess> checkOnTerminal(const QString &arguments, int &terminal)
    {
        int progressSide = -1;
        if (::openpty(&terminal, &progressSide, nullptr, nullptr, nullptr) != 0)
            return nullptr;
        auto process = shell("exec \"$CLI\" check " + arguments, [progressSide] { ::dup2(progressSide, 2); });
        ::close(progressSide);
        return process;
    }

private Q_SLOTS:
    // In the test's folder: a.txt, b.txt, silent.txt, socks4.txt, exits.txt, big.txt (300 rows); $CLI, $WINDOW: the
    // programs; $ECHO, $ONCE, $DYING, $DEAD: echo hosts; $RELAY a proxy.
    void initTestCase()
    {
        QVERIFY(QDir::setCurrent(m_folder.path()));
        qputenv("CLI", KORVANE_CLI);
        qputenv("WINDOW", KORVANE_WINDOW);
        qputenv("ECHO", m_echo.host().toLatin1());
        qputenv("ONCE", m_once.host().toLatin1());
        qputenv("DYING", m_dying.host().toLatin1());
        qputenv("RELAY", m_relay.row().toLatin1());
        qputenv("DEAD", m_dead.row().toLatin1());
        // Raised for the judge, which inherits the limit, to hold its thousands of connections.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        QTcpServer free;
        QVERIFY(free.listen(QHostAddress::LocalHost));
        m_judgePort = free.serverPort();
        free.close();
        // The judge's port on another address is free.
        qputenv("JUDGE", "127.0.0.1:" + QByteArray::number(m_judgePort));
        qputenv("FREE", "127.0.0.5:" + QByteArray::number(m_judgePort));
        m_judge = shell("exec \"$CLI\" judge --listen \"$JUDGE\"");
        QTRY_VERIFY(!readToEnd(connectTo(m_judgePort, "GET / HTTP/1.0\r\n\r\n")).isEmpty());
        // A request that never ends, watched while the other tests run.
        m_heldMs = std::async(std::launch::async, [fd = connectTo(m_judgePort, "GET / HTTP/1.1\r\nX-Slow: ")] {
            QElapsedTimer held;
            held.start();
            pollfd closing{fd, POLLIN, 0};
            return ::poll(&closing, 1, 15000) == 1 && readToEnd(fd).isEmpty() ? held.elapsed() : -1;
        });
        // Once its page is on the way: closed sooner, it would no longer know its port, which its page checks.
        for (EchoServer *once : {&m_once, &m_dying})
            connect(once, &QTcpServer::newConnection, once, [once] {
                connect(once->findChild<QTcpSocket *>(), &QTcpSocket::bytesWritten, once, [once] { once->close(); });
            });
        QByteArray big;
        for (int port = 1; port <= 300; ++port)
            big += "127.0.0.1:" + QByteArray::number(port) + '\n';
        QVERIFY(
            !writeFile("big.txt", big).isEmpty() &&
            !writeFile("silent.txt", m_silent.row().toLatin1() + '\n').isEmpty() &&
            !writeFile("socks4.txt", m_socks4.row().toLatin1()).isEmpty() &&
            !writeFile("exits.txt", (m_other.row() + "\nsocks4://" + m_socks4.row() + '\n' + m_dead.row()).toLatin1())
                 .isEmpty() &&
            !writeFile("a.txt", "127.0.0.1:80\r\nnot a proxy\n127.0.0.2:80\r127.0.0.1:80\n").isEmpty() &&
            !writeFile("b.txt", "127.0.0.3:8080\n127.0.0.2:80\n").isEmpty());
    }

    // As a shell runs them: out is all of standard output, err a part of standard error.
    void commandLines_data()
    {
        QTest::addColumn<CommandLine>("line");
        const QByteArray usage = "\nUsage: korvane-cli [options] clean|check|judge [FILE...]\n";
        const QByteArray silent = m_silent.row().toLatin1() + '\n';
        const QByteArray windowUsage = "\nUsage: korvane [options] [FILE...]\n";
        const QString noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$WINDOW\" ";
        const QByteArray dead = m_dead.row().toLatin1(), refused = "\tError\t-\t-\t-\t-\n";
        // exits.txt checked, with the anonymity of the proxy seen as 127.0.0.44 and of the one seen as 127.0.0.1.
        const auto exits = [&](const char *other, const char *own) -> QByteArray {
            return m_other.row().toLatin1() + "\tWorking\t" + other + "\tN\t127.0.0.44\t-\nsocks4://" +
                   m_socks4.row().toLatin1() + "\tWorking\t" + own + "\tN\t127.0.0.1\t-\n" + dead + refused;
        };
        QByteArray twenty;
        for (int i = 1; i <= 20; ++i)
            twenty += dead + ':' + QByteArray::number(i) + refused;
        const auto add = [](const char *name, const QString &command, int code, const QByteArray &out,
                            const QByteArray &err, int probes = 0, bool noSockets = false) {
            QTest::newRow(name) << CommandLine{command, code, out, err, probes, noSockets};
        };
        add("clean merges in order", "printf '127.0.0.4:3128\\n127.0.0.3:8080\\n' | \"$CLI\" clean a.txt - b.txt", 0,
            "127.0.0.1:80\n127.0.0.2:80\n127.0.0.4:3128\n127.0.0.3:8080\n", {});
        add("unknown command", "\"$CLI\" sort", 2, {}, "unknown command \"sort\"" + usage);
        add("no threads", "\"$CLI\" check -n 0", 2, {}, usage);
        add("too many threads", "\"$CLI\" check --threads 1001", 2, {}, usage);
        add("timeout not a number", "\"$CLI\" check -t ten", 2, {}, usage);
        add("no timeout", "\"$CLI\" check -t 0", 2, {}, usage);
        add("timeout too long", "\"$CLI\" check -t 61", 2, {}, usage);
        add("lowest of each range", "\"$CLI\" check -n 1 -t 1 --only fast:1 --echo-host \"$ECHO\" silent.txt", 0, {},
            {}, 1);
        add("highest of each range",
            "\"$CLI\" check -n 1000 -t 60 --only fast:60000 --protocol socks4 --no-echo-check --echo-host 127.0.0.1:9 "
            "socks4.txt",
            0, m_socks4.row().toLatin1() + '\n', {});
        add("help in every spelling",
            "\"$CLI\" --help-all | head -n 1; \"$CLI\" check --help-all silent.txt | head -n 1", 0,
            usage.sliced(1).repeated(2), {});
        add("unknown rows", "\"$CLI\" check --only fast", 2, {}, usage);
        for (const char *fast : {"fast:", "fast:-5", "fast:0", "fast:x", "fast:60001"})
            add(fast, QString("\"$CLI\" check --only %1 silent.txt").arg(fast), 2, {}, usage);
        add("echo host with a blank", "\"$CLI\" check --echo-host 'a b'", 2, {}, usage);
        add("echo host with a line break", "\"$CLI\" check --echo-host 'a\n' silent.txt", 2, {}, usage);
        add("check option for clean", "\"$CLI\" clean -n 5", 2, {}, usage);
        add("echo check for clean", "\"$CLI\" clean --no-echo-check silent.txt", 2, {},
            "--no-echo-check is an option of check" + usage);
        // Asked directly, $ECHO shows 127.0.0.1: a page that shows it is "N"; without the echo check, the old rule.
        add("dead echo host", "\"$CLI\" check --echo-host \"$DEAD\" silent.txt", 3, {},
            "echo host " + dead + " did not answer (the connection was refused)\nkorvane-cli: no echo host answered");
        // Nothing to test: no echo host is asked, nothing is printed.
        add("no valid row", "printf 'junk\\n' | \"$CLI\" check --echo-host \"$DEAD\"", 0, {}, {});
        add("empty list, no echo check", "\"$CLI\" check --no-echo-check --json </dev/null", 0, "[\n]\n", {});
        add("two echo hosts, one dead", "\"$CLI\" check --echo-host \"$DEAD\" --echo-host \"$ECHO\" exits.txt", 0,
            exits("Y", "N"), "echo host " + dead + " did not answer (the connection was refused): the check went on");
        add("no echo check", "\"$CLI\" check --no-echo-check --echo-host \"$DEAD\" exits.txt", 0, exits("N", "Y"), {});
        add("exit addresses in JSON",
            "\"$CLI\" check --json --echo-host \"$ECHO\" exits.txt | jq -c '.[] | [.anonymity, .exit]'", 0,
            "[\"Y\",\"127.0.0.44\"]\n[\"N\",\"127.0.0.1\"]\n[\"-\",null]\n", {});
        add("echo host died during the run", "seq 20 | sed \"s/^/$DEAD:/\" | \"$CLI\" check --echo-host \"$ONCE\"", 3,
            twenty, "the echo hosts no longer answer");
        // Through a proxy that reaches it, the host's death is noticed during the run: no row is judged for it.
        add("echo host died, proxies reached",
            "seq 25 | sed \"s/^/$RELAY:/\" | \"$CLI\" check -n 1 --echo-host \"$DYING\"", 3, {},
            "stopped answering during the check (the connection was refused): no echo host is left");
        add("echo host alive after the run", "seq 20 | sed \"s/^/$DEAD:/\" | \"$CLI\" check --echo-host \"$ECHO\"", 0,
            twenty, {});
        add("beyond the file limit", "ulimit -n 200; \"$CLI\" check -n 1000 --echo-host \"$DEAD\" big.txt", 2, {},
            "at most --threads");
        add("no check fits the file limit", "ulimit -n 12; \"$CLI\" check --echo-host \"$DEAD\" big.txt", 2, {},
            "raise that limit");
        add("one row needs few files", "ulimit -n 64; \"$CLI\" check -n 1000 -t 1 --echo-host \"$ECHO\" silent.txt", 0,
            m_silent.row().toLatin1() + "\tTimeout\t-\t-\t-\t-\n", {}, 1);
        add("unreadable list", "\"$CLI\" check --echo-host \"$DEAD\" silent.txt missing.txt", 1, {},
            "cannot read missing.txt: The file does not exist.");
        add("output closed", "\"$CLI\" check --echo-host \"$DEAD\" silent.txt >&-", 1, {}, "standard output is closed");
        add("results to a full disk", "\"$CLI\" check -t 1 --echo-host \"$ECHO\" silent.txt >/dev/full", 1, {},
            "cannot write the results: No space left on device", 1);
        add("list to a full disk", "\"$CLI\" clean silent.txt >/dev/full", 1, {}, "No space left on device");
        add("list from a pipe", "mkfifo pipe; cat silent.txt >pipe & \"$CLI\" clean pipe", 0, silent, {});
        // host:port:user:pass becomes scheme://user:pass@host:port, what its credentials cannot hold as %XX; a row
        // with a scheme, an empty part or three parts stays. A second clean keeps every row it wrote.
        const QString fourParts = "http://127.0.0.1:2\n127.0.0.1:3:u:p\n127.0.0.1:4:u:\nhttp://127.0.0.1:5:u:p\n"
                                  "127.0.0.1:6:x\n127.0.5.12:40012:us@r:p@ss\n127.0.0.1:7:%%41 \\t:%%zz\n";
        add("clean with a protocol",
            "printf '" + fourParts + "' | \"$CLI\" clean --protocol SOCKS5 silent.txt - | \"$CLI\" clean", 0,
            "socks5://" + silent +
                "http://127.0.0.1:2\nsocks5://u:p@127.0.0.1:3\nsocks5://127.0.0.1:4:u:\n"
                "http://127.0.0.1:5:u:p\nsocks5://127.0.0.1:6:x\nsocks5://us%40r:p%40ss@127.0.5.12:40012\n"
                "socks5://%2541%20%09:%25zz@127.0.0.1:7\n",
            {});
        // The SOCKS 4 proxy never answers an HTTP request: it works only when the protocol reaches the probes.
        add("check with a protocol",
            "\"$CLI\" check -t 1 --no-echo-check --echo-host 127.0.0.1:9 --protocol socks4 socks4.txt | cut -f2", 0,
            "Working\n", {});
        // The README's jq recipe gives a UTF-8 row back as it was read, another byte as its character's UTF-8.
        add("JSON read back by jq",
            "printf 'socks5://caf\\303\\251:pw@127.0.0.1:1\\n127.0.0.1:1:\\351\\n' | \"$CLI\" check -q -t 1 --json "
            "--no-echo-check --echo-host 127.0.0.1:9 | jq -r '.[].proxy'",
            0, "socks5://caf\xc3\xa9:pw@127.0.0.1:1\n127.0.0.1:1:\xc3\xa9\n", {});
        add("unknown protocol", "\"$CLI\" check --protocol ftp silent.txt", 2, {}, usage);
        add("clean, found protocols", "\"$CLI\" clean --protocol auto silent.txt", 2, {}, "auto is for check");
        // A greeting sent back is no SOCKS 5 server's; a proxy that says nothing known takes three connections.
        add("found protocols, nothing known",
            "printf '" + m_echoing.row() + "\\n" + m_closing.row() +
                "\\n' | \"$CLI\" check -q -t 2 --json --no-echo-check --echo-host 127.0.0.1:9 --protocol auto | "
                "jq -c '.[] | [.proxy, .status, .protocol]'",
            0,
            "[\"" + m_echoing.row().toLatin1() + "\",\"Invalid Response\",null]\n[\"" + m_closing.row().toLatin1() +
                "\",\"Invalid Response\",null]\n",
            {}, 3);
        add("input closed", "\"$CLI\" clean <&-", 1, {}, "standard input is closed");
        add("input closed, not read", "\"$CLI\" clean silent.txt <&-", 0, silent, {});
        add("name not UTF-8", "n=$(printf 'lat\\351.txt'); cp silent.txt \"$n\"; \"$CLI\" clean \"$n\" && rm \"$n\"", 0,
            silent, {});
        add("missing name not UTF-8", "\"$CLI\" clean \"$(printf 'gone\\351')\"", 1, {},
            "cannot read gone\\xE9: The file does not exist.");
        add("no sockets", "\"$CLI\" check -t 1 --no-echo-check --echo-host \"$DEAD\" silent.txt", 1, {},
            "(Too many open files)", 0, true);
        // A judge asked once by a check, then signalled: it ends with 0; its log (times cut) has a line a request.
        const auto judged = [](const QString &options, const QString &signal) -> QString {
            return "\"$CLI\" judge " + options +
                   " --listen \"$FREE\" >judge.log & for i in $(seq 50); do echo \"$DEAD\" | "
                   "\"$CLI\" check -q --echo-host \"$FREE\" >/dev/null && break; sleep 0.2; done; kill -" +
                   signal + " $!; sleep 2; kill -9 $! 2>/dev/null; wait $!; s=$?; cut -d' ' -f2- judge.log; exit $s";
        };
        add("judge ends on TERM", judged("--log", "TERM"), 0, "127.0.0.1 \"GET / HTTP/1.0\" 200\n", {});
        add("judge ends on Ctrl+C, logs nothing", judged({}, "INT"), 0, {}, {});
        // Its log's reader gone after one byte, the judge says so once and still answers.
        add("judge outlives its log's reader",
            "mkfifo judge.pipe; head -c 1 judge.pipe >/dev/null & \"$CLI\" judge --log --listen \"$FREE\" >judge.pipe "
            "2>judge.err & for i in $(seq 50); do echo \"$DEAD\" | \"$CLI\" check -q --echo-host \"$FREE\" "
            ">/dev/null && break; sleep 0.2; done; sleep 0.5; echo \"$DEAD\" | \"$CLI\" check -q --echo-host "
            "\"$FREE\" >/dev/null; s=$?; kill $!; wait $!; cat judge.err; exit $s",
            0, "korvane-cli: the log cannot be written (Broken pipe): requests are no longer logged\n", {});
        add("judge, port in use", "\"$CLI\" judge --listen \"$JUDGE\"", 1, {},
            "cannot listen on 127.0.0.1:" + QByteArray::number(m_judgePort) + ": Address already in use");
        add("judge reads no lists", "\"$CLI\" judge list.txt", 2, {}, "judge reads no lists" + usage);
        add("judge without a port", "\"$CLI\" judge --listen 1.2.3.4", 2, {}, "--listen takes ADDRESS:PORT");
        add("listen for check", "\"$CLI\" check --listen 127.0.0.1:1 --echo-host \"$DEAD\" silent.txt", 2, {},
            "--listen is an option of judge");
        add("window, unknown option", noDisplay + "--bogus", 2, {}, "korvane: Unknown option 'bogus'." + windowUsage);
        add("window, bad echo host", noDisplay + "--echo-host 'a b'", 2, {}, windowUsage);
        add("window, bad second echo host", noDisplay + "--echo-host 127.0.0.1:9 --echo-host 'a b'", 2, {},
            windowUsage);
        add("window, help", noDisplay + "--help | head -n 1", 0, "Usage: korvane [options] [FILE...]\n", {});
    }

    // The README and the page Exit opens give -n's and -t's limits in prose: what the options take.
    void docsGiveTheLimits()
    {
        const auto prose = [](const char *file) {
            return QString(readFile(QStringLiteral(KORVANE_SOURCE_DIR "/") + file)).simplified();
        };
        const auto range = [](const CheckLimit &limit) {
            return QString("(%1 to %2, default %3)").arg(limit.lowest).arg(limit.highest).arg(limit.start);
        };
        const QString readme = prose("README.md"), page = prose("docs/korvane.html.in");
        QVERIFY(readme.contains("is the number of proxies tested at once " + range(CheckLimits::CliProbesAtOnce)));
        QVERIFY(readme.contains("the seconds each has to answer " + range(CheckLimits::TimeoutSeconds)));
        QVERIFY(page.contains(QString("at a time (default %1)").arg(CheckLimits::CliProbesAtOnce.start)));
        QVERIFY(page.contains(QString("seconds to answer (default %1)").arg(CheckLimits::TimeoutSeconds.start)));
    }

    void commandLines()
    {
        QFETCH(CommandLine, line);
        const auto &[command, code, out, err, probes, noSockets] = line;
        const auto requests = [this] { return m_silent.requests().size() + m_closing.requests().size(); };
        const qsizetype before = requests();
        const Outcome outcome =
            finish(*shell(command, noSockets ? [] { failSystemCall(__NR_socket, EMFILE); } : std::function<void()>()));
        QVERIFY2(outcome.err.contains(err), outcome.err);
        QCOMPARE(withoutTimes(outcome.out), withoutTimes(out));
        QCOMPARE(outcome.code, code);
        QCOMPARE(requests() - before, probes);
    }

    // Real proxies graded by the judge as they behave, one at a time: squid names you in X-Forwarded-For though it
    // leaves from 127.0.0.4, tinyproxy's Via tells of a proxy, its tunnel and SOCKS tell nothing; a fake adds your
    // address, one gives its first page to later probes, three alter the judge's: a page of its own with the probe's
    // token, the address changed, a header dropped. Through another echo host: all anonymous, without a grade. Behind
    // nginx, a judge that trusts it grades as the judge itself.
    void grades()
    {
        for (const char *program : {"squid", "tinyproxy", "microsocks", "danted", "nginx"})
            if (QStandardPaths::findExecutable(program, {"/usr/bin", "/usr/sbin"}).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed (scripts/install-deps.sh installs it)").arg(program)));
        const QHostAddress local = QHostAddress::LocalHost, second("127.0.0.2");
        const auto cache = squid(m_folder.path(), local, "127.0.0.4");
        ServerProcess tiny(local); // tinyproxy() turns its Via header off
        tiny.start("tinyproxy", {"-d", "-c", "%c"}, m_folder.path(),
                   "Port " + QByteArray::number(tiny.port()) + "\nListen 127.0.0.1\nBind 127.0.0.3\nMaxClients 20\n" +
                       (::geteuid() == 0 ? "User nobody\nGroup nogroup\n" : ""));
        const auto danted = dante(m_folder.path(), local, "127.0.0.3");
        ServerProcess socks(local);
        socks.start("microsocks", {"-i", "127.0.0.1", "-p", QString::number(socks.port()), "-b", "127.0.0.2"});
        const FakeProxy adding(FakeProxy::ForwardsAddingXff, second), replays(FakeProxy::Replays, second),
            forges(FakeProxy::Forges, second), otherAddress(FakeProxy::RelaysOtherAddress, second),
            dropsHeader(FakeProxy::RelaysDroppingHeader, second);
        ServerProcess judge(local);
        judge.start(KORVANE_CLI, {"judge", "--listen", judge.hostPort(), "--trusted-proxy", "127.0.0.9"});
        const auto front = nginxFront(m_folder.path(), local, judge.hostPort(), "127.0.0.9"),
                   untrusted = nginxFront(m_folder.path(), local, qEnvironmentVariable("JUDGE"), "127.0.0.9");
        QTRY_VERIFY2_WITH_TIMEOUT(cache->ready() && tiny.ready() && danted->ready() && socks.ready() && judge.ready() &&
                                      front->ready() && untrusted->ready(),
                                  QByteArray(cache->log() + tiny.log() + danted->log() + front->log()).constData(),
                                  10000);
        const QByteArray rows =
            QString("%1\n%2\nhttps://%2\nsocks5://%3\nsocks4://%4\n%5\n%6\nhttp://%6\n%7\n%8\n%9\n")
                .arg(cache->hostPort(), tiny.hostPort(), socks.hostPort(), danted->hostPort(), adding.row(),
                     replays.row(), forges.row(), otherAddress.row(), dropsHeader.row())
                .toLatin1();
        QVERIFY(!writeFile("graded.txt", rows).isEmpty());
        const QString check = "\"$CLI\" check -q -n 1 graded.txt --echo-host ";
        const QByteArray transparent = "[\"Working\",\"N\",\"transparent\"]\n",
                         elite = "[\"Working\",\"Y\",\"elite\"]\n", invalid = "[\"Invalid Response\",\"-\",null]\n",
                         graded = transparent + "[\"Working\",\"Y\",\"anonymous\"]\n" + elite.repeated(3) + transparent;
        const QString json = " --json | jq -c '.[] | [.status, .anonymity, .grade]'";
        QCOMPARE(finish(*shell(check + "\"$JUDGE\"" + json)).out, graded + elite + invalid.repeated(4));
        // The replaying proxy now gives every probe a stored page.
        QCOMPARE(finish(*shell(check + "\"$JUDGE\" --only elite")).out, rows.split('\n').mid(2, 3).join('\n') + '\n');
        QCOMPARE(finish(*shell(check + "\"$ECHO\" | cut -f 2,3,6")).out, QByteArray("Working\tY\t-\n").repeated(11));
        QCOMPARE(finish(*shell(check + front->hostPort() + json)).out, graded + invalid.repeated(5));
        // A judge that does not trust its front: the check warns that its grades cannot be told.
        QVERIFY(finish(*shell(check + untrusted->hostPort() + " >/dev/null"))
                    .err.contains("returned X-Real-IP, X-Forwarded-For when asked directly"));
    }

    // --protocol auto prints each bare row under the scheme its proxy speaks, credentials before the host: dante
    // allowing SOCKS 4 alone answers a SOCKS 5 greeting and refuses its CONNECT; the fake grants anything in SOCKS 4;
    // microsocks asking a login of a row without one stays SOCKS 5; its login's "@" and "%" are printed as %XX, and
    // a row with a scheme gives them back. A row with a scheme is probed as it says. Rows that speak nothing keep
    // their text and their HTTP verdict.
    void protocolsFound()
    {
        for (const char *program : {"squid", "tinyproxy", "microsocks", "danted"})
            if (QStandardPaths::findExecutable(program, {"/usr/bin", "/usr/sbin"}).isEmpty())
                QSKIP(qPrintable(QString("%1 is not installed (scripts/install-deps.sh installs it)").arg(program)));
        const QHostAddress local = QHostAddress::LocalHost;
        const auto http = tinyproxy(m_folder.path(), local, "u", "p"), cache = squid(m_folder.path(), local);
        const auto socks4 = dante(m_folder.path(), local, "127.0.0.1", "socks_v4"),
                   both = dante(m_folder.path(), local, "127.0.0.1"), socks5 = microsocks(local, "u@1", "p%");
        const FakeProxy granting(FakeProxy::Socks4Echo), resetting(FakeProxy::Reset), refused(FakeProxy::Refused);
        QTRY_VERIFY2_WITH_TIMEOUT(http->ready() && cache->ready() && socks4->ready() && both->ready() &&
                                      socks5->ready(),
                                  QByteArray(cache->log() + socks4->log() + both->log()).constData(), 10000);
        const QString login = "socks5://u%401:p%25@", named = login + "localhost:" + QString::number(socks5->port());
        const QString rows = QString("%1:u:p\n%2\n%3\n%4\n%5:u@1:p%\n%6\n%7\n%8\n%9\n%5\n")
                                 .arg(http->hostPort(), cache->hostPort(), socks4->hostPort(), both->hostPort(),
                                      socks5->hostPort(), named, granting.row(), resetting.row(), refused.row());
        QVERIFY(!writeFile("mixed.txt", rows.toLatin1()).isEmpty());
        const QString check = "\"$CLI\" check -q -t 3 --echo-host \"$ECHO\" --protocol auto mixed.txt ";
        const QString working = QString("http://u:p@%1\nhttp://%2\nsocks4://%3\nsocks5://%4\n%5\n%6\nsocks4://%7\n")
                                    .arg(http->hostPort(), cache->hostPort(), socks4->hostPort(), both->hostPort(),
                                         login + socks5->hostPort(), named, granting.row());
        QCOMPARE(finish(*shell(check + "--only working")).out, working.toLatin1());
        QCOMPARE(finish(*shell(check + "| cut -f 1 | head -n 7")).out, working.toLatin1());
        QCOMPARE(finish(*shell(check + "--json | jq -c '.[5:] | .[] | [.proxy, .status, .protocol]'")).out,
                 QString("[\"%5\",\"Working\",\"socks5\"]\n[\"socks4://%1\",\"Working\",\"socks4\"]\n"
                         "[\"%2\",\"Error\",null]\n[\"%3\",\"Error\",null]\n"
                         "[\"socks5://%4\",\"Invalid Response\",\"socks5\"]\n")
                     .arg(granting.row(), resetting.row(), refused.row(), socks5->hostPort(), named)
                     .toLatin1());
    }

    // The window engine's verdicts in every output form, a row's tab, backslash and quote too; fast:1500 drops the
    // proxy that answers after 3,000 ms, with seconds to spare on a busy machine.
    void sameVerdictsAsTheWindow()
    {
        std::deque<FakeProxy> proxies;
        QStringList rows;
        // All but the endless stream, whose megabytes to six programs at once would only slow the others down.
        for (int b = FakeProxy::EchoOwnAddress; b <= FakeProxy::LateMarker; ++b)
            if (b != FakeProxy::EndlessStream)
                rows.append(proxies.emplace_back(FakeProxy::Behaviour(b)).row());
        rows.append(proxies.emplace_back(FakeProxy::EchoOwnAddress, QHostAddress::LocalHost, 3000).row());
        rows.first() += ":\t\\\"";
        ProxyList table;
        table.addRows(rows);
        CheckRun engine(table);
        engine.setSettings({16, std::chrono::seconds(6)});
        engine.setEchoHosts({m_echo.host()});
        QVERIFY(runToEnd(engine));

        QVERIFY(!writeFile("fakes.txt", rows.join(u'\n').toLatin1()).isEmpty());
        const QString common = "-n 16 -t 6 --echo-host \"$ECHO\" fakes.txt ";
        // Progress shows on the terminal, and standard output still holds the results alone.
        int terminal = -1;
        const auto tabs = checkOnTerminal(common, terminal);
        QVERIFY(tabs);
        const auto rowsOf = [&table](const ProxyFilter &filter) { return filter.rows(table); };
        const std::pair<QString, QByteArray> forms[] = {
            {"--json", ProxyWriter::json(table, rowsOf(ProxyFilter::everyRow()))},
            {"--only working --json", ProxyWriter::json(table, rowsOf(ProxyFilter::working()))},
            {"--only working", ProxyWriter::list(table, rowsOf(ProxyFilter::working()), "\n")},
            {"--only anonymous", ProxyWriter::list(table, rowsOf(ProxyFilter::anonymous()), "\n")},
            {"--only fast:1500", ProxyWriter::list(table, rowsOf(ProxyFilter::within(1500)), "\n")}};
        std::vector<std::unique_ptr<QProcess>> printed;
        for (const auto &form : forms)
            printed.push_back(shell("\"$CLI\" check -q " + common + form.first));
        QCOMPARE(withoutTimes(finish(*tabs).out),
                 withoutTimes(ProxyWriter::tabSeparated(table, rowsOf(ProxyFilter::everyRow()))));
        const QByteArray progress = readToEnd(terminal), total = QByteArray::number(table.count()),
                         working = QByteArray::number(ProxyFilter::working().count(table));
        QVERIFY2(
            progress.contains(QByteArray(total + " of " + total + " tested, " + working + " working, 0 under way")),
            progress);
        for (size_t f = 0; f < std::size(forms); ++f) {
            const QByteArray out = finish(*printed[f]).out;
            QVERIFY2(withoutTimes(out) == withoutTimes(forms[f].second), qPrintable(forms[f].first + ":\n" + out));
        }
    }

    // Ctrl+C ends after the probes under way; another, SIGTERM or SIGHUP at once; rows whole, progress cleared.
    void signalled_data()
    {
        QTest::addColumn<Signalling>("signalling");
        QTest::newRow("Ctrl+C") << Signalling{{SIGINT}, 130, "-n 1"};
        QTest::newRow("Ctrl+C, batches") << Signalling{{SIGINT}, 130, "--batches -n 2"};
        QTest::newRow("Ctrl+C twice") << Signalling{{SIGINT, SIGINT}, 130, "-n 1"};
        QTest::newRow("SIGTERM") << Signalling{{SIGTERM}, 143, "-n 1"};
        QTest::newRow("SIGHUP, batches") << Signalling{{SIGHUP}, 129, "--batches -n 2"};
        // An echo host that never answers: the signal comes while it is asked, before any probe.
        QTest::newRow("Ctrl+C, asking") << Signalling{{SIGINT}, 130, "-n 1 --echo-host " + m_silent.row()};
    }

    void signalled()
    {
        QFETCH(Signalling, signalling);
        const auto &[signals, code, schedule] = signalling;
        FakeProxy working(FakeProxy::EchoOwnAddress), silent(FakeProxy::Silent), next(FakeProxy::EchoOwnAddress);
        writeFile("three.txt", (QStringList{working.row(), silent.row(), next.row()}.join('\n')).toLatin1());
        int terminal = -1;
        const bool asking = schedule.contains(m_silent.row());
        const qsizetype asked = m_silent.requests().size();
        const auto process = checkOnTerminal("-t 3 three.txt --echo-host \"$ECHO\" " + schedule, terminal);
        QVERIFY(process);
        QTRY_VERIFY_WITH_TIMEOUT(asking ? m_silent.requests().size() > asked
                                        : !working.requests().isEmpty() && !silent.requests().isEmpty(),
                                 10000);
        // Two signals sent at once would arrive as one; a signal is sent only to the child while it runs.
        for (const int signal : signals) {
            QTest::qWait(300);
            if (process->state() == QProcess::Running && process->processId() > 0)
                ::kill(pid_t(process->processId()), signal);
        }
        const Outcome outcome = finish(*process);
        const QByteArray progress = readToEnd(terminal);
        QCOMPARE(outcome.code, code);
        const bool batchEnds = signals == QList<int>{SIGINT};
        QCOMPARE(withoutTimes(outcome.out),
                 withoutTimes(asking ? QByteArray()
                                     : QByteArray(working.row().toLatin1() + "\tWorking\tN\tN\t127.0.0.1\t-\n" +
                                                  (batchEnds ? silent.row().toLatin1() + "\tTimeout\t-\t-\t-\t-\n"
                                                             : QByteArray()))));
        QVERIFY(next.requests().isEmpty() && (!asking || working.requests().isEmpty()));
        // Asking the echo hosts ends at once: nothing to wait for, nothing to say.
        QCOMPARE(progress.contains("Ctrl+C again stops now\r\n"), signals.first() == SIGINT && !asking);
        QVERIFY2(progress.endsWith("\r\033[K"), progress);
    }

    // A list split over several runs by GNU parallel gets the rows and verdicts of one run, in another order.
    void splitByParallel()
    {
        if (QStandardPaths::findExecutable("parallel").isEmpty())
            QSKIP("GNU parallel is not installed (scripts/install-deps.sh installs it)");
        const FakeProxy working(FakeProxy::EchoOwnAddress), refused(FakeProxy::Refused);
        QByteArray list;
        for (int i = 0; i < 2500; ++i) {
            const QString row = i % 10 == 0 ? m_silent.row() : i % 2 ? working.row() : refused.row();
            list += (row + ':' + QString::number(i) + '\n').toLatin1();
        }
        writeFile("split.txt", list);
        const QString check = "\"$CLI\" check -q -n 300 -t 1 --no-echo-check --echo-host 127.0.0.1:9";
        QByteArrayList partLines =
            withoutTimes(finish(*shell("parallel --will-cite --pipe -N 1000 '" + check + "' <split.txt")).out);
        const QByteArray whole = finish(*shell(check + " split.txt")).out;
        QByteArrayList wholeLines = withoutTimes(whole);
        std::sort(partLines.begin(), partLines.end());
        std::sort(wholeLines.begin(), wholeLines.end());
        QCOMPARE(partLines.size(), 2501);
        QCOMPARE(partLines, wholeLines);
        QVERIFY(whole.count("\tWorking\t") == 1250 && whole.count("\tTimeout\t") == 250);
    }

    // The judge asked by hand, by hostile clients too: the page, the token and the origin headers (escaped) to GET and
    // HEAD on any path, other requests refused; the request that never ended closed after 10 s, idle connections past
    // the cap at once, the others held. Then the next caller is answered, and the judge's peak memory is small.
    void judgeUnderHostileClients()
    {
        const QByteArray page = EchoPage::page("127.0.0.1"), body = page.sliced(page.indexOf("\r\n\r\n") + 4);
        const auto head = [](qsizetype size) -> QByteArray {
            return "GET / HTTP/1.1\r\nX-Pad: " + QByteArray(size - 27, 'a') + "\r\n\r\n";
        };
        // Each: the request, how the answer starts and how it ends (without the key offered).
        const std::array<std::array<QByteArray, 3>, 9> asked = {{
            {"\x16\"\xfe\x7f\x80\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n", "\r\n\r\n400 Bad Request\r\n"},
            {"GET /any/where?x=1 HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\n", body + "<!-- korvane-echo\r\n-->\r\n"},
            {"GET / HTTP/1.1\r\nX-Big: " + QByteArray(1 << 20, 'a') + "\r\n\r\n",
             "HTTP/1.1 431 Request Header Fields Too Large\r\n", "\r\n\r\n431 Request Header Fields Too Large\r\n"},
            {"GET /a/0123456789abcdefABCDEF?q HTTP/1.1\r\nHost: 127.0.0.1:1\r\nVia: 1.1 cache\r\nUser-Agent: "
             "Mozilla/5.0\r\nX-Seen: \x01<a>-->% 10.0.0.9\r\nMax-Forwards: 10\r\nX-A: 2130706433\r\nX-B: 0x7f.0.0.1\r\n"
             "X-C: 127.000.000.001\r\nX-D: 127.1\r\n\r\n",
             "HTTP/1.1 200 OK\r\n",
             "<!-- korvane-echo\r\ntoken: 0123456789abcdefABCDEF\r\nheader: Via: 1.1 cache\r\nheader: X-Seen: "
             "%01%3Ca%3E--%3E%25 10.0.0.9\r\nheader: X-A: 2130706433\r\nheader: X-B: 0x7f.0.0.1\r\nheader: X-C: "
             "127.000.000.001\r\nheader: X-D: 127.1\r\n-->\r\n"},
            // An expired key signs nothing.
            {"GET /0000000000000001aaaaaaaaaaaaaaaa/0123456789abcdef HTTP/1.0\r\n\r\n", "HTTP/1.0 200 OK\r\n",
             "token: 0123456789abcdef\r\n-->\r\n"},
            {head(JudgeRequest::MaxHeadBytes), "HTTP/1.1 200 OK\r\n", "-->\r\n"},
            {head(JudgeRequest::MaxHeadBytes + 1), "HTTP/1.1 431 Request Header Fields Too Large\r\n", "Large\r\n"},
            {"POST / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed\r\n",
             "Allow: GET, HEAD\r\n\r\n405 Method Not Allowed\r\n"},
            {"HEAD /x HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK\r\n", "Connection: close\r\n\r\n"},
        }};
        static const QRegularExpression offeredKey("key: [0-9a-f]{32} [0-9a-f]{64}\r\n");
        for (const auto &[request, start, tail] : asked) {
            // The blank line that ends the head comes 100 ms after the rest: the head is measured whole.
            const int fd = connectTo(m_judgePort, request.chopped(4));
            QTest::qWait(100);
            ::send(fd, request.last(4).constData(), 4, MSG_NOSIGNAL);
            const QByteArray answer = QString::fromLatin1(readToEnd(fd)).remove(offeredKey).toLatin1();
            QVERIFY2(answer.startsWith(start) && answer.endsWith(tail) && answer.contains("\r\nConnection: close\r\n"),
                     answer);
        }
        const qint64 heldMs = m_heldMs.get();
        QVERIFY2(heldMs >= 9000 && heldMs < 13000, qPrintable(QString::number(heldMs)));
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < rlim_t(JudgeServer::MaxConnections) + 100)
            QSKIP("the hard limit of open files is too low for the judge's connections (see ulimit -Hn)");
        // The connections of earlier callers go first: the judge may hold one until it has read its close.
        const auto clientsOfJudge = [fds = QString("/proc/%1/fd").arg(m_judge->processId())] {
            int sockets = 0;
            for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
                char target[64] = {};
                sockets += ::readlink(qPrintable(fds + '/' + fd), target, sizeof target - 1) > 0 &&
                           QByteArray(target).startsWith("socket:");
            }
            return sockets - 1; // its listener
        };
        QTRY_COMPARE_WITH_TIMEOUT(clientsOfJudge(), 0, 12000);
        std::vector<pollfd> idle;
        idle.reserve(JudgeServer::MaxConnections + 8);
        for (int i = 0; i < JudgeServer::MaxConnections + 8; ++i)
            idle.push_back({connectTo(m_judgePort, "GET / HTTP/1.1\r\n"), POLLIN, 0});
        QTest::qWait(1500);
        QCOMPARE(::poll(idle.data(), idle.size(), 0), 8);
        for (const pollfd &connection : idle)
            ::close(connection.fd);
        QTRY_VERIFY_WITH_TIMEOUT(
            readToEnd(connectTo(m_judgePort, "GET / HTTP/1.0\r\n\r\n")).startsWith("HTTP/1.0 200 OK\r\n"), 5000);
        static const QRegularExpression peak("VmHWM:\\s*([0-9]+) kB");
        const QString status = QString::fromLatin1(readFile(QString("/proc/%1/status").arg(m_judge->processId())));
        const int peakKb = peak.match(status).captured(1).toInt();
        // AddressSanitizer's own bookkeeping about triples a judge's memory.
#ifdef __SANITIZE_ADDRESS__
        constexpr int LimitKb = 100 * 1024;
#else
        constexpr int LimitKb = 30 * 1024;
#endif
        QVERIFY2(peakKb > 0 && peakKb < LimitKb, qPrintable(status));
    }

    void cleanupTestCase()
    {
        if (m_judge && m_judge->processId() > 0 && ::kill(pid_t(m_judge->processId()), SIGTERM) == 0)
            finish(*m_judge);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
