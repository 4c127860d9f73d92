#include "cli/CliOptions.h"

#include "checker/EchoHostOptions.h"
#include "cli/SiteOptions.h"
#include "judge/JudgeRequest.h"
#include "judge/JudgeServer.h"
#include "location/GeoDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <array>
#include <limits>
#include <vector>

namespace {
// The MS of "fast:MS", digits only, from 1 to the longest answer.
std::optional<int> fastest(const QString &rows)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("fast:([0-9]{1,5})")));
    const QRegularExpressionMatch match = form.match(rows);
    const int ms = match.hasMatch() ? match.captured(1).toInt() : 0;
    if (ms < 1 || std::chrono::milliseconds(ms) > CheckLimits::LongestAnswer)
        return std::nullopt;
    return ms;
}

// "country:DE,NL" (two letters each, any case) or "asn:3320,3209": the rows in those countries or networks.
std::optional<ProxyFilter> locationFilter(const QString &rows)
{
    static const QRegularExpression countries(
        QRegularExpression::anchoredPattern(QStringLiteral("country:([A-Za-z]{2}(?:,[A-Za-z]{2})*)")));
    static const QRegularExpression networks(
        QRegularExpression::anchoredPattern(QStringLiteral("asn:([0-9]{1,10}(?:,[0-9]{1,10})*)")));
    if (const QRegularExpressionMatch match = countries.match(rows); match.hasMatch())
        return ProxyFilter::inCountries(match.captured(1).split(u','));
    const QRegularExpressionMatch match = networks.match(rows);
    if (!match.hasMatch())
        return std::nullopt;
    QList<quint32> asns;
    for (const QString &number : match.captured(1).split(u',')) {
        const qulonglong asn = number.toULongLong();
        // AS 0 is reserved: no network is announced by it.
        if (asn < 1 || asn > std::numeric_limits<quint32>::max())
            return std::nullopt;
        asns.append(quint32(asn));
    }
    return ProxyFilter::inNetworks(asns);
}

// "(1 to 60, default 10)", as the help gives a range.
QString rangeText(const CheckLimit &limit)
{
    return QStringLiteral("(%1 to %2, default %3)").arg(limit.lowest).arg(limit.highest).arg(limit.start);
}

// "ADDRESS:PORT", an IPv6 address in brackets.
std::optional<CliOptions::ListenAddress> listenAddress(const QString &text)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("(?:\\[([0-9A-Fa-f:.]+)\\]|([0-9.]+)):([0-9]{1,5})")));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool ipv6 = match.hasCaptured(1);
    const QHostAddress address(match.captured(ipv6 ? 1 : 2));
    const int port = match.captured(3).toInt();
    const auto family = ipv6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol;
    if (address.protocol() != family || port < 1 || port > 65535)
        return std::nullopt;
    return CliOptions::ListenAddress{text, address, quint16(port)};
}

// The formats in the order they win when a command line asks for more than one.
constexpr std::array<OutputFormat, OutputFormatCount> FormatPrecedence{OutputFormat::Json, OutputFormat::List,
                                                                       OutputFormat::TabSeparated};

constexpr bool listsEveryFormatOnce()
{
    std::array<int, OutputFormatCount> seen{};
    for (const OutputFormat format : FormatPrecedence)
        ++seen[size_t(format)];
    for (const int times : seen) {
        if (times != 1)
            return false;
    }
    return true;
}
static_assert(listsEveryFormatOnce(), "FormatPrecedence ranks every format once");

struct Parser
{
    QCommandLineParser parser;
    QCommandLineOption probesAtOnce{
        {QStringLiteral("n"), QStringLiteral("threads")},
        QStringLiteral("Proxies tested at once %1.").arg(rangeText(CheckLimits::CliProbesAtOnce)),
        QStringLiteral("N"),
        QString::number(CheckLimits::CliProbesAtOnce.start)};
    QCommandLineOption timeout{
        {QStringLiteral("t"), QStringLiteral("timeout")},
        QStringLiteral("Seconds each proxy has to answer %1.").arg(rangeText(CheckLimits::TimeoutSeconds)),
        QStringLiteral("S"),
        QString::number(CheckLimits::TimeoutSeconds.start)};
    QCommandLineOption retries{QStringLiteral("retries"),
                               QStringLiteral("Probe a proxy judged Timeout or Error again, up to N more times, after "
                                              "the rest %1.")
                                   .arg(rangeText(CheckLimits::Retries)),
                               QStringLiteral("N"), QString::number(CheckLimits::Retries.start)};
    QCommandLineOption only{QStringLiteral("only"),
                            QStringLiteral("Print only the proxies that work, that work and are anonymous, that a "
                                           "Korvane echo host graded elite, that work and answered within MS "
                                           "milliseconds (1 to %1), through which the --site answered as "
                                           "expected, whose address the location database puts in one of the "
                                           "countries CC (two-letter codes) or the networks of the autonomous "
                                           "systems N; given several times, the proxies that are all of them. "
                                           "clean takes country: and asn: alone, and filters the list without "
                                           "testing it.")
                                .arg(CheckLimits::LongestAnswer.count()),
                            QStringLiteral("working|anonymous|elite|fast:MS|site|country:CC[,CC...]|asn:N[,N...]")};
    QCommandLineOption geoDb{QStringLiteral("geo-db"),
                             QStringLiteral("The location database (libloc's format) the countries come from; "
                                            "default %1.")
                                 .arg(GeoDatabase::defaultPaths().join(QStringLiteral(", else "))),
                             QStringLiteral("PATH")};
    SiteOptions site;
    QCommandLineOption json{
        QStringLiteral("json"),
        QStringLiteral("Print one JSON array of {\"proxy\", \"status\", \"anonymity\", \"ms\", \"exit\", "
                       "\"grade\", \"country\", \"asn\", \"as_name\", \"flags\"} objects.")};
    QCommandLineOption echoHost = EchoHostOptions::echoHostOption();
    QCommandLineOption noEchoCheck{
        QStringLiteral("no-echo-check"),
        QStringLiteral("Do not ask the echo hosts directly before the check: for a computer that reaches the "
                       "internet only through proxies. A proxy is then anonymous when the echo page shows its own "
                       "address.")};
    QCommandLineOption listen{QStringLiteral("listen"),
                              QStringLiteral("judge: listen on ADDRESS:PORT (an IPv6 address in brackets; default "
                                             "0.0.0.0:8080); may be given several times."),
                              QStringLiteral("ADDRESS:PORT")};
    QCommandLineOption log{QStringLiteral("log"),
                           QStringLiteral("judge: print one line per request on standard output: time, caller, "
                                          "request line, status.")};
    QCommandLineOption trustedProxy{
        QStringLiteral("trusted-proxy"),
        QStringLiteral("judge: a reverse proxy in front of it, at ADDRESS: its requests are answered as from the "
                       "caller it names in X-Forwarded-For or X-Real-IP, without those headers; may be given "
                       "several times."),
        QStringLiteral("ADDRESS")};
    QCommandLineOption quiet{{QStringLiteral("q"), QStringLiteral("quiet")},
                             QStringLiteral("Show no progress on standard error.")};
    QCommandLineOption batches{QStringLiteral("batches"),
                               QStringLiteral("Test in the window's batches: N proxies at a time, each batch waiting "
                                              "its whole timeout, rather than starting a proxy as soon as one ends.")};
    QCommandLineOption protocol{QStringLiteral("protocol"),
                                QStringLiteral("The protocol of rows written without a scheme (default http): check "
                                               "probes them so, clean writes them with the scheme. auto (check "
                                               "only): find which of socks5, socks4 and http each speaks."),
                                QStringLiteral("http|https|socks4|socks5|auto")};

    Parser()
    {
        parser.setApplicationDescription(
            QStringLiteral(
                "Clean and check lists of proxies, one host:port per line, optionally after a scheme "
                "(http://, https://, socks4://, socks5://) and credentials (user:password@). After a scheme the "
                "host may also be a host name, looked up when the proxy is tested, or an IPv6 address in brackets. "
                "A line host:port:user:pass without a scheme is tested with those credentials, and clean "
                "--protocol P writes it as P://user:pass@host:port, a %, :, @, space or control character of "
                "the credentials as %XX, which a line with a scheme reads as that byte. check --protocol auto "
                "finds which of SOCKS 5, SOCKS 4 and HTTP each line without a scheme speaks, and prints it under that "
                "scheme (host:port:user:pass as scheme://user:pass@host:port), with \"protocol\" in --json; "
                "a line whose proxy speaks none of them keeps its text and the verdict of its HTTP probe.\n\n"
                "clean  prints the valid lines of the lists once each, in order.\n\n"
                "check  asks each echo host for its page directly, then tests every proxy and prints its "
                "text, status, anonymity, time in milliseconds, exit address (the address its echo "
                "page showed; \"-\" when there is none), grade and, last, country, tab-separated, one line per "
                "proxy. "
                "A working proxy is anonymous (Y) unless its echo page shows your own address, the one "
                "the echo hosts showed when asked directly. When no echo host answers, no proxy is "
                "tested. "
                "Through a Korvane echo host (judge, below) every probe carries its own token, and a page "
                "without it (a stored copy, a page for another probe, one the proxy made up) is "
                "Invalid Response; a working proxy is graded transparent (N) when your address shows on "
                "the page or in a header the proxy passed on, anonymous when a header tells that a proxy "
                "was used, elite when neither. Through other echo hosts, or with --no-echo-check, the grade is "
                "\"-\". "
                "The text is the proxy's line byte for byte, with a backslash, tab, CR or LF in it "
                "written \\\\, \\t, \\r or \\n; with --json, \"proxy\" is the line as text: its UTF-8 as "
                "the characters, any other byte as the character of its value. "
                "Up to N proxies are tested at once, and each has S seconds from its own start. "
                "The first Ctrl+C starts no more and waits for those under way (with --batches: ends the "
                "batch under way), a second one (or SIGTERM, SIGHUP) ends the check at once; either way "
                "the proxies tested so far are printed.\n\n"
                "Lists are read from the files given, or from standard input for \"-\" or none.\n\n"
                "The country (a two-letter code; \"-\" when unknown) is where the proxy's exit address is, else "
                "the address of the proxy itself (the one its name led to), from an offline location database: "
                "no address leaves this computer for it. With --json, \"country\", \"asn\" (the network's "
                "autonomous system), \"as_name\" and \"flags\" (anonymous-proxy, satellite-provider, anycast) "
                "follow, each null when unknown. The database is Debian's libloc-database (the IPFire Location "
                "project's, CC BY-SA 4.0), read with libloc; \"location update\", as root, refreshes it, and "
                "--version gives its date. Without one, a check still runs, the country is \"-\" and a line on "
                "standard error says why.\n\n"
                "judge  serves the echo page as a Korvane echo host on each --listen address (default "
                "0.0.0.0:8080) until SIGTERM, SIGINT or SIGHUP ends it: to every GET or HEAD, on any "
                "path, the caller's address, the token of the path and the request's headers that can "
                "tell where it came from; other methods get 405. A check's direct request is given a key, "
                "and the page of each of its probes is signed with it: a page a proxy made up or altered is "
                "Invalid Response. A request's headers may take ") +
            QString::number(JudgeRequest::MaxHeadBytes >> 10) + QStringLiteral(" KiB, a connection is closed ") +
            QString::number(JudgeServer::RequestSeconds) + QStringLiteral(" seconds after it opened, and at most ") +
            QString::number(JudgeServer::MaxConnections) +
            QStringLiteral(" are open at once. "
                           "Nothing is logged without --log. Point check at it with --echo-host SERVER:8080. The "
                           "korvane-cli package "
                           "installs it as the service korvane-judge, not enabled: "
                           "systemctl enable --now korvane-judge.\n\n"
                           "Exit status: 0 done; 1 a list could not be read, the results could not be written, "
                           "this computer ran out of connections, or judge could not listen; 2 bad usage; 3 no echo "
                           "host answered before the check (nothing is tested), every one stopped answering during "
                           "it (the proxies not printed were not tested), or none answered after a check "
                           "that found no working proxy; 128 + the signal after Ctrl+C (130), "
                           "SIGTERM (143) or SIGHUP (129), or SIGPIPE (141) when the reader of the output goes "
                           "away; judge ends with 0 on any of them.\n\n"
                           "Examples:\n"
                           "  $ korvane-cli check -n 500 -t 5 list.txt > results.tsv\n"
                           "  $ korvane-cli check --protocol socks5 --only fast:800 socks.txt\n"
                           "  $ korvane-cli check --protocol auto --only working mixed.txt > ready.txt\n"
                           "  $ korvane-cli clean --protocol socks4 bare.txt > socks4.txt\n"
                           "  $ korvane-cli judge --listen 0.0.0.0:8080 --listen [::]:8080\n"
                           "  $ korvane-cli check --echo-host 203.0.113.5:8080 --only elite list.txt\n"
                           "  $ korvane-cli check --only working --only country:DE,NL list.txt\n"
                           "  $ korvane-cli clean --only asn:3320 list.txt"));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({probesAtOnce, timeout, retries, only, json, echoHost, noEchoCheck, quiet, batches, protocol,
                           geoDb, listen, log, trustedProxy});
        for (const QCommandLineOption *option : site.options())
            parser.addOption(*option);
        parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("clean, check or judge."),
                                     QStringLiteral("clean|check|judge"));
        parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Proxy lists to read."),
                                     QStringLiteral("[FILE...]"));
    }

    // Qt names the program by the path it was started with; the usage line and the manual page name it plainly.
    QString helpText() const
    {
        QString text = parser.helpText();
        const qsizetype lineEnd = text.indexOf(u'\n');
        const QString program = QCoreApplication::arguments().value(0);
        const qsizetype at = text.left(lineEnd).indexOf(program);
        if (!program.isEmpty() && at >= 0)
            text.replace(at, program.size(), QCoreApplication::applicationName());
        return text;
    }

    QString usageLine() const { return helpText().section(u'\n', 0, 0); }

    CliExit usageError(const QString &what) const
    {
        return {2, QCoreApplication::applicationName() + QStringLiteral(": ") + what + u'\n' + usageLine() + u'\n'};
    }

    std::optional<int> number(const QCommandLineOption &option, const CheckLimit &limit) const
    {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < limit.lowest || value > limit.highest)
            return std::nullopt;
        return value;
    }

    // The option that asks for a format; none for the tab-separated default, and none for the plain list, which
    // --only asks for as it picks the rows.
    const QCommandLineOption *formatOption(OutputFormat format) const
    {
        switch (format) {
        case OutputFormat::TabSeparated:
        case OutputFormat::List:
            return nullptr;
        case OutputFormat::Json:
            return &json;
        }
        return nullptr;
    }

    bool asksFor(OutputFormat format) const
    {
        switch (format) {
        case OutputFormat::TabSeparated:
            return true;
        case OutputFormat::List:
            return parser.isSet(only);
        case OutputFormat::Json:
            return parser.isSet(json);
        }
        return false;
    }

    OutputFormat format() const
    {
        for (const OutputFormat format : FormatPrecedence) {
            if (asksFor(format))
                return format;
        }
        return OutputFormat::TabSeparated;
    }

    // The options of check alone, in the order a command line that sets several is told of them; judge also
    // refuses --protocol.
    std::vector<const QCommandLineOption *> checkOptions() const
    {
        std::vector<const QCommandLineOption *> options{&probesAtOnce, &timeout, &retries, &only};
        for (int format = 0; format < OutputFormatCount; ++format) {
            if (const QCommandLineOption *option = formatOption(OutputFormat(format)))
                options.push_back(option);
        }
        options.insert(options.end(), {&echoHost, &noEchoCheck, &quiet, &batches});
        const std::vector<const QCommandLineOption *> siteOptions = site.options();
        options.insert(options.end(), siteOptions.begin(), siteOptions.end());
        return options;
    }

    std::variant<CliOptions, CliExit> options() const;
    std::variant<CliOptions, CliExit> cleanOptions(CliOptions options) const;
    std::variant<CliOptions, CliExit> judgeOptions(const QStringList &operands) const;
};

std::variant<CliOptions, CliExit> Parser::judgeOptions(const QStringList &operands) const
{
    if (!operands.isEmpty())
        return usageError(QStringLiteral("judge reads no lists"));
    std::vector<const QCommandLineOption *> others = checkOptions();
    others.push_back(&protocol);
    others.push_back(&geoDb);
    for (const QCommandLineOption *other : others) {
        if (parser.isSet(*other))
            return usageError(QStringLiteral("--%1 is not an option of judge").arg(other->names().constLast()));
    }
    CliOptions options;
    options.command = CliOptions::Judge;
    options.log = parser.isSet(log);
    const QStringList addresses =
        parser.isSet(listen) ? parser.values(listen) : QStringList{QStringLiteral("0.0.0.0:8080")};
    for (const QString &text : addresses) {
        const std::optional<CliOptions::ListenAddress> address = listenAddress(text);
        if (!address)
            return usageError(QStringLiteral("--listen takes ADDRESS:PORT, an IPv6 address in brackets"));
        options.listen.append(*address);
    }
    for (const QString &text : parser.values(trustedProxy)) {
        const QHostAddress address(text);
        if (address.isNull())
            return usageError(QStringLiteral("--trusted-proxy takes an IPv4 or IPv6 address"));
        options.trustedProxies.append(address);
    }
    return options;
}

// Clean tests nothing: of check's options it takes --only by country or network alone.
std::variant<CliOptions, CliExit> Parser::cleanOptions(CliOptions options) const
{
    for (const QCommandLineOption *checkOnly : checkOptions()) {
        if (checkOnly != &only && parser.isSet(*checkOnly))
            return usageError(QStringLiteral("--%1 is an option of check").arg(checkOnly->names().constLast()));
    }
    for (const QString &rows : parser.values(only)) {
        std::optional<ProxyFilter> located = locationFilter(rows);
        if (!located)
            return usageError(QStringLiteral("clean takes --only country:CC[,CC...] or asn:N[,N...]; --only %1 is "
                                             "an option of check")
                                  .arg(rows));
        options.only.push_back(*located);
    }
    return options;
}

std::variant<CliOptions, CliExit> Parser::options() const
{
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    CliOptions options;
    const QString command = positional.takeFirst();
    if (command == QLatin1String("clean"))
        options.command = CliOptions::Clean;
    else if (command == QLatin1String("check"))
        options.command = CliOptions::Check;
    else if (command == QLatin1String("judge"))
        return judgeOptions(positional);
    else
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    options.files = positional;
    if (parser.isSet(protocol)) {
        options.findsProtocol = parser.value(protocol).compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
        options.protocol = ProxyAddress::protocolNamed(parser.value(protocol));
        if (options.findsProtocol && options.command == CliOptions::Clean)
            return usageError(QStringLiteral("clean writes a protocol it is told: --protocol auto is for check"));
        if (!options.protocol && !options.findsProtocol)
            return usageError(QStringLiteral("--protocol takes http, https, socks4, socks5 or auto"));
    }

    for (const QCommandLineOption *judgeOnly : {&listen, &log, &trustedProxy}) {
        if (parser.isSet(*judgeOnly))
            return usageError(QStringLiteral("--%1 is an option of judge").arg(judgeOnly->names().constLast()));
    }
    options.geoDatabase = parser.value(geoDb);
    if (options.command == CliOptions::Clean)
        return cleanOptions(std::move(options));

    const std::optional<int> n = number(probesAtOnce, CheckLimits::CliProbesAtOnce);
    if (!n)
        return usageError(QStringLiteral("--threads takes a whole number from %1 to %2")
                              .arg(CheckLimits::CliProbesAtOnce.lowest)
                              .arg(CheckLimits::CliProbesAtOnce.highest));
    const std::optional<int> t = number(timeout, CheckLimits::TimeoutSeconds);
    if (!t)
        return usageError(QStringLiteral("--timeout takes a whole number from %1 to %2")
                              .arg(CheckLimits::TimeoutSeconds.lowest)
                              .arg(CheckLimits::TimeoutSeconds.highest));
    const std::optional<int> r = number(retries, CheckLimits::Retries);
    if (!r)
        return usageError(QStringLiteral("--retries takes a whole number from %1 to %2")
                              .arg(CheckLimits::Retries.lowest)
                              .arg(CheckLimits::Retries.highest));
    options.settings = {*n, std::chrono::seconds(*t), *r};

    std::variant<std::optional<SiteCheck>, QString> siteCheck = site.read(parser);
    if (const QString *error = std::get_if<QString>(&siteCheck))
        return usageError(*error);
    options.site = std::get<std::optional<SiteCheck>>(std::move(siteCheck));
    for (const QString &rows : parser.values(only)) {
        if (rows == QLatin1String("working"))
            options.only.push_back(ProxyFilter::working());
        else if (rows == QLatin1String("anonymous"))
            options.only.push_back(ProxyFilter::anonymous());
        else if (rows == QLatin1String("elite"))
            options.only.push_back(ProxyFilter::elite());
        else if (rows == QLatin1String("site") && options.site)
            options.only.push_back(ProxyFilter::reachesSite());
        else if (const std::optional<int> ms = fastest(rows))
            options.only.push_back(ProxyFilter::within(*ms));
        else if (std::optional<ProxyFilter> located = locationFilter(rows))
            options.only.push_back(*located);
        else
            return usageError(QStringLiteral("--only takes working, anonymous, elite, fast:MS (MS from 1 to %1), "
                                             "country:CC[,CC...], asn:N[,N...] or, with --site, site")
                                  .arg(CheckLimits::LongestAnswer.count()));
    }
    const std::variant<EchoHostOptions, QString> echo = EchoHostOptions::read(parser, echoHost, noEchoCheck);
    if (const QString *error = std::get_if<QString>(&echo))
        return usageError(*error);
    options.echoHosts = std::get<EchoHostOptions>(echo).hosts;
    options.echoCheck = std::get<EchoHostOptions>(echo).echoCheck;
    options.format = format();
    options.batches = parser.isSet(batches);
    options.quiet = parser.isSet(quiet);
    return options;
}
} // namespace

std::variant<CliOptions, CliExit> parseCliArguments(const QStringList &arguments)
{
    Parser p;
    if (!p.parser.parse(arguments))
        return p.usageError(p.parser.errorText());
    // Help, in any of its spellings, never goes on to run a command.
    if (p.parser.isSet(QStringLiteral("help")) || p.parser.isSet(QStringLiteral("help-all")))
        return CliExit{0, p.helpText()};
    if (p.parser.isSet(QStringLiteral("version")))
        return CliExit{0, QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n' +
                              GeoDatabase(p.parser.value(p.geoDb)).summary() + u'\n'};
    return p.options();
}
