// Loading and saving lists, the table with its counters, sorting and filters.
#include "app/ProxyTableModel.h"
#include "proxylist/ListFileReader.h"
#include "proxylist/ListFileWriter.h"
#include "proxylist/PackedRow.h"
#include "proxylist/ProxyFilter.h"
#include "proxylist/ProxyLoader.h"
#include "proxylist/ProxyValidator.h"
#include "proxylist/ProxyWriter.h"
#include "tests/common/TableText.h"
#include "tests/common/TestFiles.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <limits>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace {
enum Fault { NoFault, SizeLimit, FullDisk, SyncFails, AsNobody };
const QByteArray Former = QByteArray("1.1.1.1:1\r\n").repeated(10); // longer than 3 rows: in place, its end must go
const QByteArray Row = "10.0.0.1:8080\r\n";
// Shell commands on a folder holding "former"; the fault; the rows saved; the errno (0: saved, -1: refused).
using Save = std::tuple<QString, Fault, int, int>;
// A filter; which rows are selected, the current row and which rows it keeps.
using Filtering = std::tuple<std::optional<ProxyFilter>, QString, int, QString>; // none: keep the selected rows
using Loading = std::tuple<bool, QByteArray, QStringList>;

// Runs in a saving child before it saves. fsync() fails as when the disk reports an error after taking the data.
void setUpChild(Fault fault, const passwd *user)
{
    const rlimit limit{8, 8}; // less than a row: every save breaks off part-way
    if (fault == SizeLimit && ::setrlimit(RLIMIT_FSIZE, &limit) == 0)
        std::signal(SIGXFSZ, SIG_IGN);
    if (fault == SyncFails)
        failSystemCall(__NR_fsync, EIO);
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0))
        ::_exit(127);
}
} // namespace

class TestProxyList : public QObject
{
    Q_OBJECT

    const QString A = u"1.2.3.4:80"_s, B = u"5.6.7.8:81"_s, C = u"9.9.9.9:9"_s;
    const ProxyValidator m_validator{QLocale(QLocale::English, QLocale::UnitedStates)};
    ProxyList m_proxies;
    ProxyTableModel m_table{m_proxies};
    QAbstractItemModelTester m_tester{&m_table, QAbstractItemModelTester::FailureReportingMode::QtTest};
    QTemporaryDir m_dir;
    const QString m_list = m_dir.filePath(u"list.txt"_s);

    QString writeList(const QByteArray &bytes) const { return writeFile(m_list, bytes); }

    // Whole rows, as the user selects them: flags holds '1' for each selected row, top to bottom.
    void selectRows(QStringView flags, int current = -1)
    {
        for (int r = 0; r < flags.size(); ++r)
            if (flags[r] == u'1')
                m_table.selectionModel()->select(m_table.index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_table.selectionModel()->setCurrentIndex(m_table.index(current, 1), QItemSelectionModel::NoUpdate);
    }

private Q_SLOTS:
    void init() { m_proxies.clear(); }

    // A port is numeric text of any value, up to a second colon; the locale decides the separators.
    void load_data()
    {
        QTest::addColumn<Loading>("loading");
        const auto add = [](const char *name, const QByteArray &bytes, const QStringList &rows, bool german = false) {
            QTest::newRow(name) << Loading{german, bytes, rows};
        };
        const auto accept = [&](const char *name, const QByteArray &b) { add(name, b, {QString::fromLatin1(b)}); };
        QByteArray everyByte;
        for (int b = 0; b < 256; ++b)
            everyByte += b == '\r' || b == '\n' ? ' ' : char(b);
        accept("white space kept", " 1 . 2.3.4 :\xa0 80\t");
        accept("port beyond TCP range, edge octets", "0.0.0.255:99999");
        accept("second colon, every byte after it", "1.2.3.4:80:" + everyByte);
        accept("UTF-8 after it", "1.2.3.4:80:caf\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
        accept("notations", "010.&HFF.&O377.-0:($8e1)");
        accept("US separators", "1e-1.2,5.3.4:8,080.5");
        add("German separators", "1.2.3.4:1.234,5", {u"1.2.3.4:1.234,5"_s}, true);
        add("German, two commas", "1.2.3.4:8,0,80", {}, true);
        // Nothing before the colon, three parts, an octet above 255 or below 0, hex beyond 32 bits, a NUL after a port.
        add("refused",
            "1.2.3.4::80\n1.2.3:80\n1.2.3.256:80\n-1.2.3.4:80\n1.2.3.4:&H100000000\n1.2.3.4:80" + QByteArray(1, 0), {});
        // CR LF, lone CR, lone LF, LF CR, no last break: only an LF right after a CR belongs to it; empty lines go.
        add("line breaks", "1.2.3.4:80\r\n5.6.7.8:81\r9.9.9.9:9\n1.2.3.4:1\n\r5.6.7.8:1",
            {A, B, C, u"1.2.3.4:1"_s, u"5.6.7.8:1"_s});
        add("empty lines", "\r\n\n\r1.2.3.4:80\r\r\n\n\r\n  ", {A});
        // A file is read in pieces of 4 MiB: a line may run over several.
        const QByteArray longRow = "1.2.3.4:80:" + QByteArray(qsizetype(9) << 20, 'x');
        add("a row over pieces", longRow + "\n5.6.7.8:81\r\n" + longRow, {QString::fromLatin1(longRow), B});
        // A mark at the start of any line is dropped (files joined by cat), not one within it. A UTF-16 list is its
        // text in UTF-8, a character cut between pieces too.
        add("byte-order marks",
            "\xef\xbb\xbf"
            "1.2.3.4:80\n\xef\xbb\xbf"
            "5.6.7.8:81\r\n9.9\xef\xbb\xbf.9.9:9",
            {A, B});
        const QString wide = "1.2.3.4:80:" + QString((qsizetype(2) << 20) - 13, u'x') + u"\U0001f600"_s;
        for (const auto order : {QStringConverter::Utf16LE, QStringConverter::Utf16BE})
            add(order == QStringConverter::Utf16LE ? "UTF-16 LE" : "UTF-16 BE",
                QStringEncoder(order, QStringConverter::Flag::WriteBom)(wide + "\r\n5.6.7.8:81"),
                {QString::fromLatin1(wide.toUtf8()), B});
        add("first copy kept", "1.2.3.4:80\n5.6.7.8:81\r1.2.3.4:80\r\n1.2.3.4:80 \n5.6.7.8:81", {A, B, A + ' '});
        QByteArray many; // more rows than the set of texts first has room for
        for (int port = 1; port <= 2000; ++port)
            many += "1.2.3.4:" + QByteArray::number(port) + '\n';
        add("a copy after the set grew", many + "1.2.3.4:1", QString::fromLatin1(many).split('\n', Qt::SkipEmptyParts));
        // Any case of scheme; a user of 1 to 255 bytes without ":" or "@", a password of up to 255 without "@".
        const QByteArray user(255, 'u'), password(255, 'p'), label(63, 'a');
        const QByteArray schemes =
            "socks5://1.2.3.4:80\nSOCKS4://1.2.3.4:80\nHttps://u:p:w@1.2.3.4:80\nhttp://u:@1.2.3.4:80:x\n"
            "socks5://1.2.3.4:80:a@b\nsocks5://" +
            user + ':' + password +
            "@1.2.3.4:80\nsocks5://u:p@Proxy-1.example:1080:x\nHTTP://[2001:DB8::1]:65535\n"
            "socks4://[::ffff:1.2.3.4]:1\nhttps://" +
            label + '.' + label + '.' + label + '.' + label.first(61) + ":80";
        add("schemes and credentials", schemes + "\n1.2.3.4:80",
            QString::fromLatin1(schemes + "\n1.2.3.4:80").split('\n'));
        add("bad schemes or credentials",
            "ftp://1.2.3.4:80\nsocks5:/1.2.3.4:80\nsocks5://:p@1.2.3.4:80\nsocks5://u@1.2.3.4:80\nsocks5://"
            "a@b:c@1.2.3.4:80\n"
            "socks5://1.2.3.4\nlocalhost:80\n[::1]:80\nsocks5://u" +
                user + ":p@1.2.3.4:80\nsocks5://u:p" + password + "@1.2.3.4:80",
            {});
        // Names: an empty, overlong or all-digit last label, a byte no name has, over 253 bytes; IPv6, ports.
        add("bad names, IPv6 addresses or ports",
            "http://a..b:80\nhttp://a.:80\nhttp://" + label + "a.b:80\nhttp://1.2.3:80\nhttp://a_b:80\nhttp://" +
                label + '.' + label + '.' + label + '.' + label.first(62) +
                ":80\nhttp://[::g]:80\nhttp://[1.2.3.4]:80\nhttp://[::1]80\nhttp://[::1]:0\nhttp://a:65536\n"
                "http://a: 80\nhttp://[::1\nhttp://a",
            {});
    }

    // Both routes give the rows, and a save gives back each row's bytes as they were read.
    void load()
    {
        QFETCH(Loading, loading);
        const auto &[german, bytes, rows] = loading;
        const ProxyValidator validator =
            german ? ProxyValidator(QLocale(QLocale::German, QLocale::Germany)) : m_validator;
        // Clipboard text becomes its UTF-8 bytes: only UTF-8 reaches the table both ways.
        for (const bool file : {true, false}) {
            if (!file && !QUtf8StringView(bytes).isValidUtf8())
                break;
            m_proxies.addRows({C}); // to be replaced
            ProxyLoader loader(m_proxies, validator);
            if (file)
                QVERIFY(loader.loadFromFile(writeList(bytes), false));
            else
                loader.loadFromClipboard(QString::fromUtf8(bytes), false);
            QCOMPARE(columnTexts(m_proxies), rows);
        }
        QVERIFY(ListFileWriter(m_list).write(ProxyWriter::list(m_proxies, ProxyFilter::everyRow().rows(m_proxies))));
        QCOMPARE(readFile(m_list), rows.isEmpty() ? QByteArray() : (rows.join(u"\r\n"_s) + u"\r\n"_s).toLatin1());
    }

    // What a line's start tells of the line: never "fails" for the start of a line that passes, nor "passes" for one
    // that fails (random lines of likely parts, both locales); exact where the start alone decides.
    void lineStarts()
    {
        const ProxyValidator german(QLocale(QLocale::German, QLocale::Germany));
        const std::vector<std::vector<QByteArray>> parts = {
            {"", "", "", "socks5://", "HTTPS://", "http:/"},
            {"", "", "", "", "u:p@", "a:b:c@", ":p@"},
            {"1", "1", "1", " 010 ", "&HFF", "-0", "1e2", "1,0", "(0)", "256"},
            {".", ".", ".", ".", ".", ".", ".", "x"},
            {":", ":", ":", ":", ":", "::"},
            {"80", "80", "80", " 8,080.5 ", "$8e1", "1.234,5", "&O7", "-", "(1"},
            {"", "", "", ":", ":@x", "\xa0", "x", QByteArray(1, 0)}};
        // Then rows that name their host or give an IPv6 address, which pass.
        const QByteArrayList named = {"socks5://u:p@[2001:db8::1]:1080:x", "HTTP://Proxy-1.example.net:65535",
                                      "https://a:b:c@[::ffff:1.2.3.4]:1", "socks4://" + QByteArray(63, 'a') + ".b:8:x"};
        QRandomGenerator random(1);
        int passing = 0;
        for (int i = 0; i < 20000 + named.size(); ++i) {
            const ProxyValidator &validator = i % 2 ? german : m_validator;
            QByteArray line = named.value(i - 20000);
            for (const int part : {0, 1, 2, 3, 2, 3, 2, 3, 2, 4, 5, 6})
                line += i < 20000 ? parts[size_t(part)][size_t(random.bounded(int(parts[size_t(part)].size())))] : "";
            const bool passes = validator.isValidProxy(QLatin1StringView(line));
            QVERIFY(passes || i < 20000);
            passing += int(passes);
            const auto never = passes ? ProxyValidator::Outlook::Fails : ProxyValidator::Outlook::Passes;
            for (qsizetype k = 0; k <= line.size(); ++k)
                QVERIFY(validator.outlook(QLatin1StringView(line.first(k))) != never);
        }
        QCOMPARE_GT(passing, 1000);
        // A user of 255 escapes: its last one cut may still end it, one more "%" makes it too long.
        const QByteArray escapes = QByteArray("%41").repeated(255);
        QString outlooks;
        for (const QByteArray &start : QByteArrayList{
                 "", "SOCKS5:/", "1.2.3.4:80", "socks5://u:p", "1.2.3.4:80:", "socks5://1.2.3.4:1:", "x", "1.2.3.4.",
                 "1.2.3.256:", "1.2.3.4:8x", "https://" + QByteArray(512, 'u'), "http://u:p@a..",
                 "http://u:p@1.2.3:", "http://u:p@[::1]x", "http://u:p@a:65536",
                 "http://u:p@[::1]:80:", "http://u:p@a:0", "http://" + escapes.chopped(1), "http://" + escapes + '%'})
            outlooks += u"FMP"_s[int(m_validator.outlook(QLatin1StringView(start)))];
        QCOMPARE(outlooks, u"MMMMPPFFFFFFFFFPMMF"_s);
    }

    // A merge keeps first copies, their results, selection and current row; an unreadable file leaves it all as is.
    void mergeAndUnreadable()
    {
        ProxyLoader loader(m_proxies, m_validator);
        m_proxies.addRows({A, B, A, C});
        m_proxies.apply(0, {ProxyResult::working(true)});
        selectRows(u"0011", 3);
        QVERIFY(loader.loadFromFile(writeList("1.1.1.1:1\n5.6.7.8:81\r1.1.1.1:1"), true));
        // Into a list without copies of its own, the new rows come put after its rows on the loader's thread.
        const std::vector<RowId> ids{m_proxies.id(0), m_proxies.id(1), m_proxies.id(2), m_proxies.id(3)};
        const QSignalSpy inserted(&m_table, &QAbstractItemModel::rowsInserted);
        QVERIFY(loader.loadFromFile(writeList("3.3.3.3:3\n1.2.3.4:80"), true));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted[0].mid(1), (QVariantList{4, 4}));
        QCOMPARE((std::vector<RowId>{m_proxies.id(0), m_proxies.id(1), m_proxies.id(2), m_proxies.id(3)}), ids);
        QCOMPARE(m_proxies.id(4), m_proxies.nextId() - 1);
        // A list one byte too long for the reader, without a byte on the disk.
        QFile huge(m_dir.filePath(u"huge"_s));
        QVERIFY(QDir().mkpath(m_dir.filePath(u"folder"_s)) &&
                ::mkfifo(QFile::encodeName(m_dir.filePath(u"pipe"_s)), 0600) == 0 && huge.open(QIODevice::WriteOnly) &&
                huge.resize(ListFileReader::WindowCap) && huge.seek(huge.size()) && huge.write("\n2.2.2.2:2") == 10 &&
                huge.flush());
        const std::pair<QString, QString> unreadables[] = {{u"missing"_s, u"The file does not exist."_s},
                                                           {u"folder"_s, u"It is a folder, not a file."_s},
                                                           {u"pipe"_s, u"It is not an ordinary file."_s},
                                                           {u"huge"_s, u"It is larger than 1024 MB."_s}};
        for (const auto &[unreadable, why] : unreadables) {
            QCOMPARE(columnTexts(m_proxies), (QStringList{A, B, C, u"1.1.1.1:1"_s, u"3.3.3.3:3"_s}));
            QCOMPARE(columnTexts(m_proxies, 3), (QStringList{u"Working"_s, {}, {}, {}, {}}));
            QCOMPARE(m_table.selectedRows(), (std::vector<bool>{false, false, true, false, false}));
            QCOMPARE(m_table.selectionModel()->currentIndex(), m_table.index(2, 1));
            const Result<> result = loader.loadFromFile(m_dir.filePath(unreadable), false);
            QVERIFY(!result);
            QCOMPARE(result.error(), why);
        }
        // korvane-cli reads past the window's cap; a gigabyte of one bad line is skipped, not kept.
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        QVERIFY(loader.mergeLists({huge.fileName()}, ListFileReader::PipesAndDevicesToo).isEmpty());
        ::getrusage(RUSAGE_SELF, &after);
        QCOMPARE_LT(after.ru_maxrss - before.ru_maxrss, 256 << 10);
        // A list that fails once it gave rows (a pipe past a cap of 1 KiB) is taken out; the lists around it stay.
        const int pipe = ::open(QFile::encodeName(m_dir.filePath(u"pipe"_s)), O_RDWR);
        const QByteArray overCap = "8.8.8.8:8\n5.5.5.5:5\n" + QByteArray(1005, 'x');
        QVERIFY(pipe >= 0 && ::write(pipe, overCap.constData(), 1025) == 1025);
        const QStringList around = {writeFile(m_dir.filePath(u"before"_s), "7.7.7.7:7"), m_dir.filePath(u"pipe"_s),
                                    writeList("8.8.8.8:8\n6.6.6.6:6")};
        QCOMPARE(loader.mergeLists(around, ListFileReader::PipesAndDevicesToo, 1024).size(), 1);
        ::close(pipe);
        QCOMPARE(columnTexts(m_proxies).mid(3), (QStringList{u"1.1.1.1:1"_s, u"3.3.3.3:3"_s, u"2.2.2.2:2"_s,
                                                             u"7.7.7.7:7"_s, u"8.8.8.8:8"_s, u"6.6.6.6:6"_s}));
        // Clipboard text is kept as UTF-8, any character; a byte-order mark before it is no part of the first line.
        loader.loadFromClipboard(
            u"\ufeff 1.2.3.4:80\r\n5.6.7.8:81:\u00e9\u20ac\r\n1.2.3.4:\u200380\r\n5.6.7.8:81:\u00ff"_s, false);
        selectRows(u"01");
        QCOMPARE(ProxyWriter::list(m_proxies, ProxyFilter::everyRow().rows(m_proxies)),
                 " 1.2.3.4:80\r\n5.6.7.8:81:\xc3\xa9\xe2\x82\xac\r\n5.6.7.8:81:\xc3\xbf\r\n");
        QCOMPARE(ProxyWriter::list(m_proxies, ProxyFilter::rowsOf(m_table.selectedRows()), "\n"),
                 "5.6.7.8:81:\xc3\xa9\xe2\x82\xac\n");
    }

    // What korvane-cli prints: escapes in TSV and JSON; the time, exit address and grade, else "-" or null (a new
    // verdict without an address clears it). TSV keeps the bytes; JSON has UTF-8 as it is and each other byte (lone, of
    // a cut, surrogate, overlong or too high sequence) as its character.
    void printedForms()
    {
        const QByteArray odd = "\xe9"
                               "caf\xc3\xa9\xe2\x82!\xed\xa0\x80\xe0\x80\xaf\xf4\x90\x80\x80\xf0\x9f\x98\x80";
        m_proxies.addRows({u"a\t\\\"\r\n"_s + QString::fromLatin1(odd), B});
        m_proxies.apply(0, {{ProxyStatus::Working, Anonymity::Anonymous, 95, Grade::Elite}, u"2001:db8::9"_s});
        m_proxies.apply(1, {ProxyResult::failed(ProxyStatus::Timeout)});
        QCOMPARE(ProxyWriter::tabSeparated(m_proxies, {0, 1}),
                 "a\\t\\\\\"\\r\\n" + odd + "\tWorking\tY\t95\t2001:db8::9\telite\n5.6.7.8:81\tTimeout\t-\t-\t-\t-\n");
        QCOMPARE(ProxyWriter::json(m_proxies, {0, 1}),
                 "[\n{\"proxy\": \"a\\u0009\\\\\\\"\\u000d\\u000a\xc3\xa9"
                 "caf\xc3\xa9\xc3\xa2\xc2\x82!"
                 "\xc3\xad\xc2\xa0\xc2\x80\xc3\xa0\xc2\x80\xc2\xaf\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"
                 "\xf0\x9f\x98\x80\", \"status\": \"Working\", "
                 "\"anonymity\": \"Y\", \"ms\": 95, \"exit\": \"2001:db8::9\", \"grade\": \"elite\"},\n{\"proxy\": "
                 "\"5.6.7.8:81\", \"status\": \"Timeout\", \"anonymity\": \"-\", \"ms\": null, \"exit\": null, "
                 "\"grade\": null}\n]\n");
        // A row longer than a block of output goes out straight from the table, in its place.
        const QByteArray longRow = "1.2.3.4:80:" + QByteArray(70 << 10, 'x');
        m_proxies.addRows({QString::fromLatin1(longRow)});
        QCOMPARE(ProxyWriter::tabSeparated(m_proxies, {1, 2}),
                 "5.6.7.8:81\tTimeout\t-\t-\t-\t-\n" + longRow + "\t\t\t-\t-\t-\n");
        // The fixed tokens of the other verdicts.
        QByteArray tokens;
        for (const ProxyResult &result :
             {ProxyResult{ProxyStatus::Working, Anonymity::NotAnonymous, 7, Grade::Transparent},
              ProxyResult{ProxyStatus::Working, Anonymity::Anonymous, 7, Grade::Anonymous},
              ProxyResult::failed(ProxyStatus::Error), ProxyResult::failed(ProxyStatus::InvalidResponse)}) {
            m_proxies.apply(1, {result, result.ms ? u"10.0.0.7"_s : QString()});
            tokens += ProxyWriter::tabSeparated(m_proxies, {1});
        }
        QCOMPARE(tokens,
                 "5.6.7.8:81\tWorking\tN\t7\t10.0.0.7\ttransparent\n5.6.7.8:81\tWorking\tY\t7\t10.0.0.7\tanonymous\n"
                 "5.6.7.8:81\tError\t-\t-\t-\t-\n5.6.7.8:81\tInvalid Response\t-\t-\t-\t-\n");
    }

    void save_data()
    {
        QTest::addColumn<Save>("save");
        const char *plain = "mv former list.txt", *hardLink = "mv former list.txt && ln list.txt other";
        // Below and above 16 KiB; a file with a second name is written in place, any other replaced by a copy.
        for (const bool inPlace : {false, true}) {
            const char *way = inPlace ? "in place" : "new copy", *layout = inPlace ? hardLink : plain;
            for (const int rows : {900, 5000}) {
                QTest::addRow("size limit, %s, %d rows", way, rows) << Save{layout, SizeLimit, rows, EFBIG};
                QTest::addRow("full disk, %s, %d rows", way, rows) << Save{layout, FullDisk, rows, ENOSPC};
            }
            QTest::addRow("sync fails, %s", way) << Save{layout, SyncFails, 3, EIO};
            QTest::addRow("no fault, %s", way) << Save{layout, NoFault, 3, 0};
        }
        QTest::newRow("symbolic link chain") << Save{"mv former s && ln -s s c && ln -s c list.txt", NoFault, 3, 0};
        QTest::newRow("dangling link") << Save{"rm former && ln -s new list.txt", NoFault, 3, 0};
        QTest::newRow("read-only folder")
            << Save{"mv former list.txt && chmod 755 .. . && chmod 555 .", AsNobody, 3, 0};
        QTest::newRow("target is a folder") << Save{"rm former && mkdir list.txt", NoFault, 3, -1};
        QTest::newRow("target is a pipe") << Save{"rm former && mkfifo list.txt", NoFault, 3, -1};
    }

    // Every name in the folder holds the new text after a save, the former after a failure; links stay, no temporary.
    void save()
    {
        QFETCH(Save, save);
        const auto &[layout, fault, rows, error] = save;
        const QString folder = m_dir.filePath(QLatin1StringView(QTest::currentDataTag())), path = folder + "/list.txt";
        const QByteArray name = QFile::encodeName(folder);
        QVERIFY(QDir().mkpath(folder));
        if (fault == FullDisk && ::mount("tmpfs", name.constData(), "tmpfs", MS_NOSUID, "size=64k") != 0)
            QSKIP("Cannot mount a small filesystem here: that takes root.");
        const auto cleanUp = qScopeGuard([&name] { ::chmod(name, 0755), ::umount2(name, MNT_DETACH); });
        QVERIFY(!writeFile(folder + "/former", Former).isEmpty());
        QCOMPARE(QProcess::execute(u"sh"_s, {u"-c"_s, "cd \"$0\" && " + layout, folder}), 0);
        if (fault == FullDisk)
            writeFile(folder + "/.filler", QByteArray(qsizetype(128) << 10, 'x')); // more than fits
        // Root may write anywhere: as root, the save runs as nobody.
        const passwd *nobody = fault == AsNobody && ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
        QVERIFY(nobody ? ::chown(QFile::encodeName(path), nobody->pw_uid, nobody->pw_gid) == 0
                       : fault != AsNobody || ::geteuid() != 0);
        const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        const qsizetype entries = QDir(folder).entryList(all).size();
        const QString link = QFileInfo(path).symLinkTarget();

        // The save runs in a child process, under the fault; a failed repair of an in-place save is a second line.
        const pid_t child = ::fork();
        if (child == 0) {
            setUpChild(fault, nobody);
            const QString reason = ListFileWriter(path).write(Row.repeated(rows)).error();
            const bool expected =
                error <= 0 ? reason.isEmpty() == (error == 0) : reason.section(u'\n', 0, 0) == qt_error_string(error);
            if (!expected)
                std::fprintf(stderr, "%s\n", qPrintable(reason));
            ::_exit(expected ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        for (const QString &file : QDir(folder).entryList(QDir::Files))
            QCOMPARE(readFile(folder + '/' + file), error == 0 ? Row.repeated(rows) : Former);
        QCOMPARE(QFileInfo(path).symLinkTarget(), link);
        QCOMPARE(QDir(folder).entryList(all).size(), entries + int(layout.contains(u"new")));
    }

    // Rows a to e: working anonymous, untested, working, timed out, working elite; selected, current and kept.
    void filterKeepsSelection_data()
    {
        QTest::addColumn<Filtering>("filtering");
        QTest::newRow("working") << Filtering{ProxyFilter::working(), "01011", 4, "10101"};
        QTest::newRow("anonymous") << Filtering{ProxyFilter::anonymous(), "11011", 1, "10001"};
        QTest::newRow("elite") << Filtering{ProxyFilter::elite(), "10001", 0, "00001"};
        QTest::newRow("selected") << Filtering{std::nullopt, "01101", 2, "01101"};
        QTest::newRow("every row") << Filtering{ProxyFilter::everyRow(), "10101", 3, "11111"};
    }

    // Kept rows keep their selection, the current row and their persistent indexes; colours follow the results.
    void filterKeepsSelection()
    {
        QFETCH(Filtering, filtering);
        const auto &[filter, selected, current, kept] = filtering;
        const ProxyResult results[] = {ProxyResult::graded(Grade::Anonymous),
                                       {},
                                       ProxyResult::working(false),
                                       ProxyResult::failed(ProxyStatus::Timeout),
                                       ProxyResult::graded(Grade::Elite)};
        std::vector<QPersistentModelIndex> persistent;
        for (int r = 0; r < 5; ++r) {
            m_proxies.addRows({QString(QChar(u'a' + r))});
            if (r != 1)
                m_proxies.apply(r, {results[r], QString(QChar(u'a' + r))});
            persistent.emplace_back(m_table.index(r, int(ProxyList::Column::Speed)));
        }
        QCOMPARE(ProxyFilter::working().count(m_proxies) * 10 + ProxyFilter::anonymous().count(m_proxies), 32);
        QCOMPARE(m_table.index(0, 3).data(ProxyTableModel::RowColorRole), QVariant(0x00ff00u));
        QCOMPARE(m_table.index(3, 0).data(ProxyTableModel::RowColorRole), QVariant(0xff0000u));
        QVERIFY(!m_table.index(1, 2).data(ProxyTableModel::RowColorRole).isValid());
        const QSignalSpy changed(&m_table, &QAbstractItemModel::dataChanged);
        m_proxies.resetResults({false, true, false, false, false});
        // The notice spans the row's every column.
        QCOMPARE(changed.at(0).at(1).toModelIndex(), m_table.index(1, ProxyList::ColumnCount - 1));
        QCOMPARE(m_table.index(1, 2).data(ProxyTableModel::RowColorRole), QVariant(0u));
        selectRows(selected, current);
        m_proxies.keepRows(filter ? filter->matching(m_proxies) : m_table.selectedRows());
        int now = 0;
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(persistent[size_t(r)], kept[r] == u'1' ? m_table.index(now, 2) : QModelIndex());
            if (kept[r] == u'1') {
                QCOMPARE(m_proxies.text(now), QString(QChar(u'a' + r)));
                QCOMPARE(m_proxies.exitAddress(now), r == 1 ? QString() : m_proxies.text(now));
                QCOMPARE(m_table.selectionModel()->isRowSelected(now++, {}), selected[r] == u'1');
            }
        }
        QCOMPARE(m_proxies.count(), now);
        const QModelIndex currentNow = m_table.index(int(kept.first(current).count(u'1')), 1);
        QCOMPARE(m_table.selectionModel()->currentIndex(), kept[current] == u'1' ? currentNow : QModelIndex());
    }

    // Sorting compares text to the last byte; equal texts keep their order; results, exit addresses and selection go
    // with rows. A working row's exit address is its tooltip.
    void sortingAndLongCells()
    {
        const QString r9 = u"9.0.0.1:80"_s, r10 = u"10.0.0.1:80"_s, r1 = u"1.0.0.1:80"_s, r2 = u"2.0.0.1:80"_s,
                      r3 = u"10.0.0.11:80"_s;
        m_proxies.addRows({r9, r10, r1, r2, r3});
        m_proxies.apply(0, {ProxyResult::working(true, 245), u"9.9.9.9"_s});
        m_proxies.apply(2, {ProxyResult::failed(ProxyStatus::Timeout), u"1.1.1.1"_s});
        m_proxies.apply(3, {{ProxyStatus::Working, Anonymity::Anonymous, 95, Grade::Elite}, u"2.2.2.2"_s});
        m_proxies.apply(4, {ProxyResult::working(false, 1200)});
        selectRows(u"1");
        m_table.sort(int(ProxyList::Column::Proxy), Qt::AscendingOrder);
        QCOMPARE(columnTexts(m_proxies), (QStringList{r1, r3, r10, r2, r9}));
        QCOMPARE(columnTexts(m_proxies, 3), (QStringList{u"Timeout"_s, u"Working"_s, {}, u"Working"_s, u"Working"_s}));
        QCOMPARE(m_table.selectedRows(), (std::vector<bool>{false, false, false, false, true}));
        m_table.sort(int(ProxyList::Column::Status), Qt::AscendingOrder);
        QCOMPARE(columnTexts(m_proxies), (QStringList{r10, r1, r3, r2, r9}));
        m_table.sort(int(ProxyList::Column::Status), Qt::DescendingOrder);
        QCOMPARE(columnTexts(m_proxies), (QStringList{r3, r2, r9, r1, r10}));
        // Speed sorts by the time; rows without one come last upwards and first downwards.
        m_table.sort(int(ProxyList::Column::Speed), Qt::AscendingOrder);
        QCOMPARE(columnTexts(m_proxies), (QStringList{r2, r9, r3, r1, r10}));
        QCOMPARE(columnTexts(m_proxies, 2), (QStringList{u"95 ms"_s, u"245 ms"_s, u"1200 ms"_s, u"-"_s, {}}));
        m_table.sort(int(ProxyList::Column::Speed), Qt::DescendingOrder);
        QCOMPARE(columnTexts(m_proxies), (QStringList{r1, r10, r3, r9, r2}));
        QCOMPARE(columnTexts(m_proxies, ExitColumn), (QStringList{u"1.1.1.1"_s, {}, {}, u"9.9.9.9"_s, u"2.2.2.2"_s}));
        QCOMPARE(m_table.index(4, 1).data(Qt::ToolTipRole).toString() +
                     m_table.index(0, 0).data(Qt::ToolTipRole).toString() +
                     m_table.index(3, 2).data(Qt::ToolTipRole).toString(),
                 u"Seen as 2.2.2.2 (elite)Seen as 9.9.9.9"_s);
        // Site sorts by its verdict's words, equal words keeping their order; rows without a verdict last both ways.
        for (const auto &[row, status] :
             {std::pair{0, SiteStatus::TextMissing}, {2, SiteStatus::Ok}, {3, SiteStatus::Error}, {4, SiteStatus::Ok}})
            m_proxies.apply(row, {ProxyResult::working(false), {}, SiteVerdict{status}});
        m_table.sort(int(ProxyList::Column::Site), Qt::AscendingOrder);
        QCOMPARE(columnTexts(m_proxies), (QStringList{r9, r3, r2, r1, r10}));
        QCOMPARE(columnTexts(m_proxies, 4),
                 (QStringList{u"Site Error"_s, u"Site OK"_s, u"Site OK"_s, u"Text Missing"_s, {}}));
        m_table.sort(int(ProxyList::Column::Site), Qt::DescendingOrder);
        QCOMPARE(columnTexts(m_proxies), (QStringList{r1, r3, r2, r9, r10}));
        // The view gets at most the first 1,000 characters of a cell, never half of one; the row keeps them all.
        // UTF-8 shows as its characters, another byte as the character of its value.
        m_proxies.clear();
        const QString x998(998, u'x'), emoji = u"\u00f0\u009f\u0098\u0080"_s;
        m_proxies.addRows(
            {x998 + u"y\u00c3\u00a9"_s, x998 + u"yz!\u00ff"_s, x998 + 'y' + emoji, u"\u00e9caf\u00c3\u00a9"_s + emoji});
        QCOMPARE(m_proxies.text(1), x998 + u"yz!\u00ff"_s);
        QString shown;
        for (int r = 0; r < m_proxies.count(); ++r)
            shown += m_table.index(r, 0).data().toString() + '|';
        QCOMPARE(shown, x998 + u"y\u00e9|"_s + x998 + u"yz\u2026|"_s + x998 + u"y\u2026|\u00e9caf\u00e9\U0001f600|"_s);
        // A line past 4 GiB of the store keeps its place through a verdict and a reset.
        PackedRow far(qint64(5) << 32 | 7, 3);
        far.setResult({ProxyStatus::Working, Anonymity::Anonymous, 300000, Grade::Elite, FoundProtocol::Socks5});
        QVERIFY(far.result() ==
                ProxyResult({ProxyStatus::Working, Anonymity::Anonymous, 262142, Grade::Elite, FoundProtocol::Socks5}));
        far.reset();
        QVERIFY(far.touched() && far.result() == ProxyResult() && far.offset() == (qint64(5) << 32 | 7));
    }

    // A row keeps its id through sorts and filters and rows merged in get new ones, bringing their exit addresses;
    // a verdict without an address, or a reset, leaves its row none.
    void rowIdsAndFindings()
    {
        m_proxies.addRows({u"b"_s, u"a"_s, u"c"_s});
        ProxyRows merged;
        merged.append("d");
        merged.apply(0, {ProxyResult::working(true), u"4.4.4.4"_s});
        m_proxies.appendRows(std::move(merged));
        QHash<RowId, QString> textOf;
        for (int r = 0; r < m_proxies.count(); ++r)
            textOf.insert(m_proxies.id(r), m_proxies.text(r));
        QCOMPARE(textOf.size(), 4);
        m_proxies.apply(0, {ProxyResult::working(true), u"2.2.2.2"_s});
        m_proxies.apply(2, {ProxyResult::working(true), u"3.3.3.3"_s});
        m_table.sort(int(ProxyList::Column::Proxy), Qt::DescendingOrder);
        m_proxies.keepRows({true, true, true, false});
        m_proxies.apply(1, {ProxyResult::failed(ProxyStatus::Error)});
        QCOMPARE(columnTexts(m_proxies, ExitColumn), (QStringList{u"4.4.4.4"_s, {}, u"2.2.2.2"_s}));
        m_proxies.resetResults({true, false, false});
        QCOMPARE(columnTexts(m_proxies, ExitColumn), (QStringList{{}, {}, u"2.2.2.2"_s}));
        for (int r = 0; r < m_proxies.count(); ++r)
            QCOMPARE(textOf.value(m_proxies.id(r)), m_proxies.text(r));

        // A replaced list's rows never take an id of those before: rows numbered on from the list's next id keep
        // theirs and their findings, others are numbered again.
        const RowId next = m_proxies.nextId();
        ProxyRows ahead(next);
        ProxyRows behind;
        ahead.append("e");
        ahead.apply(0, {ProxyResult::working(true), u"5.5.5.5"_s});
        behind.append("f");
        m_proxies.replaceRows(std::move(ahead));
        QCOMPARE(m_proxies.id(0), next);
        QCOMPARE(columnTexts(m_proxies, ExitColumn), QStringList{u"5.5.5.5"_s});
        m_proxies.replaceRows(std::move(behind));
        QVERIFY(m_proxies.id(0) > next);

        // Ids that run out are given again, each row keeping its own and its findings.
        ProxyRows rows(std::numeric_limits<RowId>::max() - 1);
        ProxyRows more;
        for (ProxyRows *into : {&rows, &rows, &more, &more}) {
            into->append("x");
            into->apply(into->count() - 1, {ProxyResult::working(true), QString::number(into->count())});
        }
        rows.take(std::move(more));
        QSet<RowId> ids;
        QStringList exits;
        for (int r = 0; r < rows.count(); ++r) {
            ids.insert(rows.id(r));
            exits.append(rows.exitAddress(r));
        }
        QCOMPARE(ids.size(), 4);
        QCOMPARE(exits, (QStringList{u"1"_s, u"2"_s, u"1"_s, u"2"_s}));
    }

    // Where a row points: a name, an IPv6 or a dotted address, and its port; credentials before the host, where %XX
    // is a byte and any other "%" itself, or, on a bare row of exactly four parts whose last two are not empty, after
    // the port as they are.
    void addresses()
    {
        const QByteArray most(255, 'p');
        const std::pair<QByteArray, QByteArray> rows[] = {
            {"SOCKS5://u:p@Proxy-1.example:1080:x", "u:p@Proxy-1.example:1080"},
            {"socks5://us%40r%3A%25:p%40ss%3a%zz%4%@1.2.3.4:80", "us@r:%:p@ss:%zz%4%@1.2.3.4:80"},
            {"1.2.3.4:80:%41:p%40", "%41:p%40@1.2.3.4:80"},
            {"1.2.3.4:80:x", "@1.2.3.4:80"},
            {"http://[2001:DB8::1]:65535", "@2001:db8::1:65535"},
            {"1.2.3.4:80:us:" + most, "us:" + most + "@1.2.3.4:80"},
            {"1.2.3.4:80:us:" + most + 'p', "@1.2.3.4:80"},
            {"1.2.3.4:80:us:", "@1.2.3.4:80"},
            {"1.2.3.4:80::pw", "@1.2.3.4:80"},
            {"1.2.3.4:80:us:pw:x", "@1.2.3.4:80"},
            {"http://1.2.3.4:80:us:pw", "@1.2.3.4:80"}};
        for (const auto &[row, expected] : rows) {
            const std::optional<ProxyAddress> proxy = m_validator.address(QLatin1StringView(row));
            QVERIFY(proxy);
            const QByteArray login =
                proxy->credentials ? proxy->credentials->user + ':' + proxy->credentials->password : QByteArray();
            QCOMPARE(login + '@' + proxy->hostName + proxy->host.toString() + ':' + QString::number(proxy->port),
                     QString::fromLatin1(expected));
        }
        // Written under a scheme, the credentials of a bare row read back as they were: any byte a bare row holds,
        // 253 of them, more than 255 once escaped.
        QByteArray user;
        for (int b = 0; b < 256; ++b)
            user += b == '\r' || b == '\n' || b == ':' ? QByteArray() : QByteArray(1, char(b));
        const QByteArray password = "p%41@ %";
        m_proxies.addRows({QString::fromLatin1("1.2.3.4:80:" + user + ':' + password)});
        const QByteArray written = ProxyWriter::list(m_proxies, {0}, {}, "socks5://");
        const std::optional<ProxyAddress> back = m_validator.address(QLatin1StringView(written));
        QVERIFY2(back && back->credentials && back->credentials->user == user &&
                     back->credentials->password == password,
                 written.constData());
    }
};

QTEST_GUILESS_MAIN(TestProxyList)
#include "tst_proxylist.moc"
