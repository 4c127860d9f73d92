// korvane-cli as scripts run it: the real executable, against fake proxies on loopback.
#include "checker/CheckRun.h"
#include "proxylist/ProxyFilter.h"
#include "proxylist/ProxyList.h"
#include "proxylist/ProxyWriter.h"
#include "tests/common/EchoServer.h"
#include "tests/common/FakeProxy.h"
#include "tests/common/RunToEnd.h"
#include "tests/common/ServerProcess.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestGeoDatabase.h"

#include <QtTest>

#include <csignal>
#include <deque>
#include <pty.h>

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
    FakeProxy m_flaky{FakeProxy::FailsTwice};
    // m_once and m_dying stop listening once asked: echo hosts that die during a run.
    EchoServer m_echo, m_once{false, true}, m_dying{false, true};
    // korvane-cli judge, the echo host of the grades.
    ServerProcess m_judge{QHostAddress::LocalHost};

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
    // programs; $ECHO, $ONCE, $DYING, $DEAD: echo hosts; $RELAY a proxy; $GEO the test location database.
    void initTestCase()
    {
        QVERIFY(QDir::setCurrent(m_folder.path()));
        qputenv("CLI", KORVANE_CLI);
        qputenv("WINDOW", KORVANE_WINDOW);
        qputenv("ECHO", m_echo.host().toLatin1());
        qputenv("ONCE", m_once.host().toLatin1());
        qputenv("DYING", m_dying.host().toLatin1());
        qputenv("RELAY", m_relay.row().toLatin1());
        qputenv("FLAKY", m_flaky.row().toLatin1());
        qputenv("DEAD", m_dead.row().toLatin1());
        // The judge's port on another address is free.
        qputenv("JUDGE", m_judge.hostPort().toLatin1());
        qputenv("FREE", "127.0.0.5:" + QByteArray::number(m_judge.port()));
        qputenv("GEO", "geo.db");
        QVERIFY(!TestGeoDatabase::write("geo.db").isEmpty());
        m_judge.start(KORVANE_CLI, {"judge", "--listen", m_judge.hostPort()});
        QTRY_VERIFY2(m_judge.ready(), m_judge.log().constData());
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
        const QByteArray usage = "\nUsage: korvane-cli [options] clean|check|judge|history|watch [FILE...]\n";
        const QByteArray silent = m_silent.row().toLatin1() + '\n';
        const QByteArray windowUsage = "\nUsage: korvane [options] [FILE...]\n";
        const QString noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \"$WINDOW\" ";
        const QByteArray dead = m_dead.row().toLatin1(), refused = "\tError\t-\t-\t-\t-\t-\n";
        // exits.txt checked, with the anonymity of the proxy seen as 127.0.0.44 and of the one seen as 127.0.0.1.
        const auto exits = [&](const char *other, const char *own) -> QByteArray {
            return m_other.row().toLatin1() + "\tWorking\t" + other + "\tN\t127.0.0.44\t-\t-\nsocks4://" +
                   m_socks4.row().toLatin1() + "\tWorking\t" + own + "\tN\t127.0.0.1\t-\t-\n" + dead + refused;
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
        add("too many threads", "\"$CLI\" check --threads 10001", 2, {}, usage);
        add("timeout not a number", "\"$CLI\" check -t ten", 2, {}, usage);
        add("no timeout", "\"$CLI\" check -t 0", 2, {}, usage);
        add("timeout too long", "\"$CLI\" check -t 61", 2, {}, usage);
        add("lowest of each range", "\"$CLI\" check -n 1 -t 1 --only fast:1 --echo-host \"$ECHO\" silent.txt", 0, {},
            {}, 1);
        add("highest of each range",
            "\"$CLI\" check -n 10000 -t 60 --only fast:60000 --protocol socks4 --no-echo-check --echo-host 127.0.0.1:9 "
            "socks4.txt",
            0, m_socks4.row().toLatin1() + '\n', {});
        add("help in every spelling",
            "\"$CLI\" --help-all | head -n 1; \"$CLI\" check --help-all silent.txt | head -n 1", 0,
            usage.sliced(1).repeated(2), {});
        add("unknown rows", "\"$CLI\" check --only fast", 2, {}, usage);
        for (const char *fast : {"fast:", "fast:-5", "fast:0", "fast:x", "fast:60001", "country:", "country:DEU",
                                 "country:DE,", "asn:0", "asn:x", "asn:4294967296"})
            add(fast, QString("\"$CLI\" check --only %1 silent.txt").arg(fast), 2, {}, usage);
        // Where each proxy leaves, in the test database: 127.0.0.44 in FR (AS 64502), 127.0.0.1 in DE (64500).
        const QString located = "\"$CLI\" check --geo-db \"$GEO\" --echo-host \"$ECHO\" ";
        const QByteArray other = m_other.row().toLatin1(), socks4 = "socks4://" + m_socks4.row().toLatin1();
        add("country column and JSON",
            located + "exits.txt | cut -f 7; " + located +
                "--json exits.txt | jq -c '.[1] | [.country, .asn, "
                ".as_name, .flags]'",
            0, "FR\nDE\nDE\n[\"DE\",64500,\"Test Net One\",[]]\n", {});
        add("only countries, only a network",
            located + "--only country:nl,FR exits.txt; " + located + "--only asn:64500 --only working exits.txt", 0,
            other + '\n' + socks4 + '\n', {});
        add("clean by country and network",
            "\"$CLI\" clean --geo-db \"$GEO\" --only country:DE a.txt b.txt; \"$CLI\" "
            "clean --geo-db \"$GEO\" --only country:DE,NL --only asn:64501 a.txt b.txt",
            0, "127.0.0.1:80\n127.0.0.3:8080\n", {});
        add("clean by status", "\"$CLI\" clean --only country:DE --only working a.txt", 2, {},
            "--only working is an option of check" + usage);
        add("location database missing", "\"$CLI\" check --geo-db missing.db --echo-host \"$ECHO\" exits.txt", 0,
            exits("Y", "N"), "korvane-cli: no location database, so no country is known: cannot read missing.db");
        add("location database's date", "\"$CLI\" --geo-db \"$GEO\" --version | tail -n 1 | cut -d, -f 1", 0,
            "location database: geo.db\n", {});
        // Two resets, then the page: two retries find it working, one more run's single retry does not.
        add("retries",
            "for r in 2 1; do echo \"$FLAKY\" | \"$CLI\" check --retries $r --json --echo-host \"$ECHO\" | "
            "jq -c '.[] | [.status, .attempts]'; done",
            0, "[\"Working\",3]\n[\"Error\",2]\n", {});
        add("too many retries", "\"$CLI\" check --retries 6 silent.txt", 2, {},
            "--retries takes a whole number from 0 to 5");
        add("echo host with a blank", "\"$CLI\" check --echo-host 'a b'", 2, {}, usage);
        add("echo host with a line break", "\"$CLI\" check --echo-host 'a\n' silent.txt", 2, {}, usage);
        add("check option for clean", "\"$CLI\" clean -n 5", 2, {}, usage);
        // The site and what is expected of it; nothing is asked of a line that is refused.
        const std::pair<const char *, QByteArray> badSites[] = {
            {"--site ftp://127.0.0.1/", "must begin http:// or https://, not ftp://"},
            {"--site 127.0.0.1/page", "begins http:// or https://"},
            {"--site http://127.0.0.1 --expect-status 200-600", "such as 200,204 or 200-399"},
            {"--site http://127.0.0.1 --max-body 0", "bytes from 1 to 1073741824"},
            {"--site https://127.0.0.1 --cacert missing.pem", "--cacert: cannot read missing.pem"},
            {"--expect-text x", "--expect-text needs --site"},
            {"--only site", "with --site, site"},
        };
        for (const auto &[options, error] : badSites)
            add(options, QString("\"$CLI\" check %1 silent.txt").arg(options), 2, {}, error + usage);
        add("the site through a proxy",
            "echo \"$RELAY\" | \"$CLI\" check --echo-host \"$ECHO\" --site http://$ECHO | cut -f 2,7", 0,
            "Working\tSite OK\n", {});
        add("site for clean", "\"$CLI\" clean --site http://127.0.0.1/ silent.txt", 2, {},
            "--site is an option of check" + usage);
        add("JSON and echo check for clean", "\"$CLI\" clean --no-echo-check --json silent.txt", 2, {},
            "--json is an option of check" + usage);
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
        // A hundred silent rows: beyond a hard file limit the check holds what fits, says so, and times every row
        // out (none fails for want of a socket); under a soft limit it raises that, silently.
        const QString hundred =
            "seq 100 | sed \"s/.*/$(cat silent.txt):u&:p/\" | \"$CLI\" check -n 1000 -t 1 "
            "--no-echo-check --echo-host 127.0.0.1:9 2>err.txt | cut -f 2 | uniq -c; sed -n /ulimit/p err.txt";
        add("beyond the file limit", "ulimit -n 64; " + hundred + " >&2", 0, "    100 Timeout\n",
            "and this process may open only 64 (see ulimit -n): testing ", 100);
        add("under the soft file limit", "ulimit -Sn 64; " + hundred, 0, "    100 Timeout\n", {}, 100);
        add("no check fits the file limit", "ulimit -n 12; \"$CLI\" check --echo-host \"$DEAD\" big.txt", 2, {},
            "raise that limit");
        add("one row needs few files", "ulimit -n 64; \"$CLI\" check -n 1000 -t 1 --echo-host \"$ECHO\" silent.txt", 0,
            m_silent.row().toLatin1() + "\tTimeout\t-\t-\t-\t-\t-\n", {}, 1);
        add("unreadable list", "\"$CLI\" check --echo-host \"$DEAD\" silent.txt missing.txt", 1, {},
            "cannot read missing.txt: The file does not exist.");
        add("output closed", "\"$CLI\" check --echo-host \"$DEAD\" silent.txt >&-", 1, {}, "standard output is closed");
        add("results to a full disk", "\"$CLI\" check -t 1 --echo-host \"$ECHO\" silent.txt >/dev/full", 1, {},
            "cannot write the results: No space left on device", 1);
        add("list to a full disk", "\"$CLI\" clean silent.txt >/dev/full", 1, {}, "No space left on device");
        add("list from a pipe", "mkfifo pipe; cat silent.txt >pipe & \"$CLI\" clean pipe", 0, silent, {});
        // A byte-order mark cut across reads, at the first line and inside the next's: no part of either row.
        add("marks split across reads",
            "{ printf '\\357'; sleep 0.3; printf '\\273\\277127.0.0.1:8080\\n\\357\\273'; sleep 0.3; printf "
            "'\\277127.0.0.2:80\\n'; } | \"$CLI\" clean",
            0, "127.0.0.1:8080\n127.0.0.2:80\n", {});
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
        // Up to 10 s for the judge $! to end (a zombie, not yet waited for, has ended).
        const QString judgeGone = "for i in $(seq 100); do grep -qs '^State:.Z' /proc/$!/status || ! kill -0 $! "
                                  "2>/dev/null && break; sleep 0.1; done; ";
        // A judge asked once by a check, then signalled: it ends with 0; its log (times cut) has a line a request.
        const auto judged = [judgeGone](const QString &options, const QString &signal) -> QString {
            return "\"$CLI\" judge " + options +
                   " --listen \"$FREE\" >judge.log & for i in $(seq 50); do echo \"$DEAD\" | "
                   "\"$CLI\" check -q --echo-host \"$FREE\" >/dev/null && break; sleep 0.2; done; kill -" +
                   signal + " $!; " + judgeGone +
                   "kill -9 $! 2>/dev/null; wait $!; s=$?; cut -d' ' -f2- judge.log; exit $s";
        };
        add("judge ends on TERM", judged("--log", "TERM"), 0, "127.0.0.1 \"GET / HTTP/1.0\" 200\n", {});
        add("judge ends on Ctrl+C, logs nothing", judged({}, "INT"), 0, {}, {});
        // Its log's reader gone after one byte, the judge says so once and still answers.
        add("judge outlives its log's reader",
            "mkfifo judge.pipe; head -c 1 judge.pipe >/dev/null & h=$!; \"$CLI\" judge --log --listen \"$FREE\" "
            ">judge.pipe 2>judge.err & for i in $(seq 50); do echo \"$DEAD\" | \"$CLI\" check -q --echo-host "
            "\"$FREE\" >/dev/null && break; sleep 0.2; done; wait $h; echo \"$DEAD\" | \"$CLI\" check -q --echo-host "
            "\"$FREE\" >/dev/null; s=$?; kill $!; wait $!; cat judge.err; exit $s",
            0, "korvane-cli: the log cannot be written (Broken pipe): requests are no longer logged\n", {});
        add("judge, port in use", "\"$CLI\" judge --listen \"$JUDGE\"", 1, {},
            "cannot listen on " + m_judge.hostPort().toLatin1() + ": Address already in use");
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
        const QString common = "-n 16 -t 6 --no-history --echo-host \"$ECHO\" fakes.txt ";
        // Progress shows on the terminal, and standard output still holds the results alone.
        int terminal = -1;
        const auto tabs = checkOnTerminal(common, terminal);
        QVERIFY(tabs);
        const auto rowsOf = [&table](const ProxyFilter &filter) { return filter.rows(table); };
        const ProxyWriter::Fields located{false, false, true};
        const std::pair<QString, QByteArray> forms[] = {
            {"--json", ProxyWriter::json(table, rowsOf(ProxyFilter::everyRow()), located)},
            {"--only working --json", ProxyWriter::json(table, rowsOf(ProxyFilter::working()), located)},
            {"--only working", ProxyWriter::list(table, rowsOf(ProxyFilter::working()), "\n")},
            {"--only anonymous", ProxyWriter::list(table, rowsOf(ProxyFilter::anonymous()), "\n")},
            {"--only fast:1500", ProxyWriter::list(table, rowsOf(ProxyFilter::within(1500)), "\n")}};
        std::vector<std::unique_ptr<QProcess>> printed;
        for (const auto &form : forms)
            printed.push_back(shell("\"$CLI\" check -q " + common + form.first));
        QCOMPARE(withoutTimes(finish(*tabs).out),
                 withoutTimes(ProxyWriter::tabSeparated(table, rowsOf(ProxyFilter::everyRow()), located)));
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
                                     : QByteArray(working.row().toLatin1() + "\tWorking\tN\tN\t127.0.0.1\t-\t-\n" +
                                                  (batchEnds ? silent.row().toLatin1() + "\tTimeout\t-\t-\t-\t-\t-\n"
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
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
