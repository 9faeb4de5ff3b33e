// What the programs say about themselves: --version, --help laid out for help2man, the manual
// pages made from it, and the bash completion that asks vantorel-cli for its words.

#include "support/cli_process.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

using TestSupport::RunProgram;
using TRun = TestSupport::TCliRun;

std::string Str(const QString& text) {
    return text.toStdString();
}

// Programs are run from the build's bin folder, never looked up on PATH.
QString Program(const QString& name) {
    return QStringLiteral(VANTOREL_BIN_DIR "/") + name;
}

// The command-line tools; unlike BuiltPrograms these are not filtered, so a missing one fails the
// version test.
const QStringList kTools = {QStringLiteral("vantorel-cli"), QStringLiteral("vantorel-devsim"),
                            QStringLiteral("vantorel-exporter")};

// The programs built here (the station only with the GUI).
QStringList BuiltPrograms() {
    QStringList programs;
    for (const QString& name :
         {QStringLiteral("vantorel-manager"), QStringLiteral("vantorel-cli"),
          QStringLiteral("vantorel-devsim"), QStringLiteral("vantorel-exporter")})
        if (QFile::exists(Program(name)))
            programs << name;
    return programs;
}

// Offscreen so the station can print its help without a display.
TRun Help(const QString& program) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return RunProgram(Program(program), {QStringLiteral("--help")}, 20000, environment);
}

// The manual page as plain text: roff escapes for dashes and fonts taken out.
QString ManualPage(const QString& program) {
    // Returns an empty string when the page was not built, which the tests turn into a skip.
    const QString path = QStringLiteral(VANTOREL_MAN_DIR "/%1.1.gz").arg(program);
    if (!QFile::exists(path))
        return {};
    const TRun gunzip = RunProgram(QStandardPaths::findExecutable(QStringLiteral("gzip")),
                                   {QStringLiteral("-dc"), path});
    QString text = gunzip.out;
    // roff writes a literal hyphen as \-; turning it back lets option names such as --port be
    // searched as typed.
    text.replace(QLatin1String("\\-"), QLatin1String("-"));
    // \fB, \fI, \fR, \fP and \f(CW switch fonts and \& is a zero-width mark; removing them leaves
    // the words contiguous.
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]|\\\\f\\(CW|\\\\&")));
    return text;
}

TEST(ProgramDocs, ToolsNameThemselvesAndTheReleaseInTheirVersion) {
    for (const QString& program : kTools) {
        const TRun run = RunProgram(Program(program), {QStringLiteral("--version")});
        EXPECT_EQ(run.code, 0) << Str(program);
        // Exactly one line: the program name, the suite name in parentheses, and the version.
        EXPECT_EQ(
            Str(run.out),
            Str(program + QStringLiteral(" (Vantorel Manager System) " VANTOREL_VERSION "\n")));
    }
}

// help2man makes the SYNOPSIS from "Usage:", the OPTIONS and EXAMPLES sections from the
// paragraphs of those names, and takes "Exit status:" as a part of the description.
TEST(ProgramDocs, HelpHasTheParagraphsOfAManualPage) {
    for (const QString& program : BuiltPrograms()) {
        SCOPED_TRACE(Str(program));
        const TRun help = Help(program);
        EXPECT_EQ(help.code, 0);
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: ") + program + u' '));
        // Each heading must stand on its own line; the first exit status listed must be 0, and the
        // first example must run this program.
        for (const QString& heading :
             {QStringLiteral("\nOptions:\n"), QStringLiteral("\nExit status:\n  0 "),
              QStringLiteral("\nExamples:\n  $ ") + program})
            EXPECT_TRUE(help.out.contains(heading)) << Str(heading) << Str(help.out);
        for (const QString& line : help.out.split(u'\n')) {
            // Example command lines may run past 80 columns; every other line must fit.
            if (!line.startsWith(QLatin1String("  $ "))) {
                EXPECT_LE(line.size(), 80) << Str(line);
            }
        }
    }
}

TEST(ProgramDocs, ManualPagesHoldEveryOptionOfTheHelp) {
    for (const QString& program : BuiltPrograms()) {
        SCOPED_TRACE(Str(program));
        const QString page = ManualPage(program);
        // Skips the whole test at the first program that has no page.
        if (page.isEmpty())
            GTEST_SKIP() << "no manual pages in the build: help2man was not found when it was "
                            "configured (scripts/install-deps.sh installs it)";
        // .TH takes the name in capitals and section 1.
        EXPECT_TRUE(page.contains(QStringLiteral(".TH %1 \"1\"").arg(program.toUpper())));
        EXPECT_TRUE(page.contains(program + QStringLiteral(" - "))); // the NAME line
        for (const char* section :
             {".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH EXAMPLES", ".SH \"SEE ALSO\""})
            EXPECT_TRUE(page.contains(QLatin1String(section))) << section;
        EXPECT_TRUE(page.contains(QStringLiteral("Vantorel Manager System " VANTOREL_VERSION)));
        const TRun help = Help(program);
        // Matches long options not preceded by a letter, digit, underscore or dash, so "--port" in
        // "--port=N" counts but nothing inside "a--b" does.
        const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
        for (auto it = option.globalMatch(help.out); it.hasNext();) {
            const QString name = it.next().captured();
            EXPECT_TRUE(page.contains(name)) << Str(name);
        }
    }
}

TEST(ProgramDocs, CliManualPageHoldsEveryCommandAndItsOptions) {
    const QString page = ManualPage(QStringLiteral("vantorel-cli"));
    if (page.isEmpty())
        GTEST_SKIP() << "no manual pages in the build: help2man was not found when it was "
                        "configured (scripts/install-deps.sh installs it)";
    // With no command, --complete-words prints every top-level word; those without a leading dash
    // are commands.
    const TRun words =
        RunProgram(Program(QStringLiteral("vantorel-cli")), {QStringLiteral("--complete-words")});
    ASSERT_EQ(words.code, 0);
    QStringList commands;
    for (const QString& word : words.out.split(u'\n', Qt::SkipEmptyParts))
        if (!word.startsWith(u'-'))
            commands << word;
    // At least six commands, so an empty or cut-short word list can't pass with nothing checked.
    ASSERT_GE(commands.size(), 6);
    for (const QString& command : commands) {
        SCOPED_TRACE(Str(command));
        // The command must begin a line of the page, followed by a space or the line's end.
        EXPECT_TRUE(page.contains(QStringLiteral("\n") + command + u' ') ||
                    page.contains(QStringLiteral("\n") + command + u'\n'));
        // Some example line starting "$ vantorel-cli" must use the command as a whole word.
        EXPECT_TRUE(page.contains(
            QRegularExpression(QStringLiteral("\\$ vantorel-cli [^\n]*\\b%1\\b").arg(command))))
            << "an example";
        // With a command after it, --complete-words lists that command's own options, each of
        // which the page must mention.
        const TRun own = RunProgram(Program(QStringLiteral("vantorel-cli")),
                                    {QStringLiteral("--complete-words"), command});
        for (const QString& option : own.out.split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(page.contains(option)) << Str(option);
    }
}

// An unreadable file gives an empty string, which callers' isEmpty checks catch.
QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The words of vantorel-cli that are commands.
QStringList CliCommands() {
    // EXPECT rather than ASSERT here because gtest's ASSERT macros only work in functions
    // returning void.
    const TRun words =
        RunProgram(Program(QStringLiteral("vantorel-cli")), {QStringLiteral("--complete-words")});
    EXPECT_EQ(words.code, 0);
    QStringList commands;
    for (const QString& word : words.out.split(u'\n', Qt::SkipEmptyParts))
        if (!word.startsWith(u'-'))
            commands << word;
    return commands;
}

// The README's table of programs names every command of vantorel-cli.
TEST(ProgramDocs, ReadmeListsEveryCommandOfTheCli) {
    const QStringList commands = CliCommands();
    ASSERT_GE(commands.size(), 6);
    QString row;
    // If several lines start with the row's prefix, the last one is used.
    for (const QString& line :
         ReadText(QStringLiteral(VANTOREL_SOURCE_DIR "/README.md")).split(u'\n'))
        if (line.startsWith(QLatin1String("| `vantorel-cli` |")))
            row = line;
    ASSERT_FALSE(row.isEmpty()) << "no row for vantorel-cli in the README's table of programs";
    for (const QString& command : commands)
        EXPECT_TRUE(row.contains(u'`' + command + u'`')) << Str(command) << " is not listed";
}

#ifdef VANTOREL_MANUAL
// The station's manual, made from the README: its title, the version, every section, and a
// list of contents and an index that link to each section.
TEST(ProgramDocs, StationManualIsTheReadmeWithContentsAndIndex) {
    const QString html = ReadText(QStringLiteral(VANTOREL_MANUAL));
    ASSERT_FALSE(html.isEmpty()) << VANTOREL_MANUAL;
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Vantorel Manager System manual</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Manual of version " VANTOREL_VERSION ".")));
    // Both anchors must exist with the contents list before the index; their positions bound the
    // searches below.
    const int contents = html.indexOf(QStringLiteral("<a name=\"contents\"></a>"));
    const int index = html.indexOf(QStringLiteral("<a name=\"index\"></a>"));
    ASSERT_GE(contents, 0);
    ASSERT_GT(index, contents);
    bool code = false;
    int sections = 0;
    for (const QString& line :
         ReadText(QStringLiteral(VANTOREL_SOURCE_DIR "/README.md")).split(u'\n')) {
        // Code fences toggle a flag so "## " lines inside code blocks are not taken as sections.
        if (line.startsWith(QLatin1String("```")))
            code = !code;
        if (code || !line.startsWith(QLatin1String("## ")))
            continue;
        ++sections;
        const QString title = line.mid(3).trimmed();
        SCOPED_TRACE(Str(title));
        // The title is HTML-escaped as the manual would print it and then regex-escaped; the link
        // target must be lowercase letters, digits and dashes.
        const QRegularExpression link(QStringLiteral("<a href=\"#([a-z0-9-]+)\">%1</a>")
                                          .arg(QRegularExpression::escape(title.toHtmlEscaped())));
        // Searching from the contents anchor, the first link must fall before the index; searching
        // from the index must find another link.
        const QRegularExpressionMatch inContents = link.match(html, contents);
        ASSERT_TRUE(inContents.hasMatch());
        EXPECT_LT(inContents.capturedStart(), index);
        EXPECT_TRUE(link.match(html, index).hasMatch()) << "in the index";
        // The anchor the contents link points to must exist in the page.
        EXPECT_TRUE(
            html.contains(QStringLiteral("<a name=\"%1\"></a>").arg(inContents.captured(1))))
            << "the section's anchor";
    }
    EXPECT_GE(sections, 5);
}
#endif

// When exact is false, the expected words need only be among those offered; the absent words must
// not be offered in either case.
struct TCompletionCase {
    const char* line;     // what was typed, the cursor at its end
    QStringList expected; // the offered words (all of them when `exact`)
    bool exact = true;
    QStringList absent = {};
};

// The completion script as bash runs it on TAB: COMP_LINE and COMP_POINT set, the function
// called, COMPREPLY printed.
QStringList Complete(const QString& line) {
    // bash gets the completion file as $1 and the typed line as $2, exiting 3 if sourcing fails
    // and 4 if nothing is registered for the tool; a trailing space adds an empty word, so
    // "vantorel-cli " gives two words and COMP_CWORD 1.
    const QString script = QStringLiteral("source \"$1\" || exit 3\n"
                                          "complete -p vantorel-cli >/dev/null || exit 4\n"
                                          "COMP_LINE=$2; COMP_POINT=${#COMP_LINE}\n"
                                          "read -r -a COMP_WORDS <<<\"$COMP_LINE\"\n"
                                          "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                                          "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                                          "_vantorel_cli\n"
                                          "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The build's bin folder goes first on PATH so the script's calls to the tool reach this
    // build.
    environment.insert(QStringLiteral("PATH"), QStringLiteral(VANTOREL_BIN_DIR ":") +
                                                   environment.value(QStringLiteral("PATH")));
    // The "bash" argument after the script becomes $0, which puts the completion file in $1 and
    // the line in $2.
    const TRun run = RunProgram(
        QStandardPaths::findExecutable(QStringLiteral("bash")),
        {QStringLiteral("-c"), script, QStringLiteral("bash"),
         QStringLiteral(VANTOREL_SOURCE_DIR "/packaging/bash-completion/vantorel-cli"), line},
        20000, environment);
    EXPECT_EQ(run.code, 0) << Str(run.err);
    return run.out.split(u'\n', Qt::SkipEmptyParts);
}

TEST(BashCompletion, OffersTheWordsTheToolTakesWhereItTakesThem) {
    // The top-level commands; the first case checks only that they are among the words offered.
    const QStringList commands = {"get", "set", "walk", "table", "discover", "traps"};
    // An empty expected list with exact left true means nothing may be offered, as where a value
    // or an argument is due.
    const TCompletionCase cases[] = {
        {"vantorel-cli ",
         commands + QStringList{"--port", "--json", "--help", "--version"},
         false,
         {"--target", "--count"}},
        {"vantorel-cli di", {"discover"}},
        {"vantorel-cli --port 16100 t", {"table", "traps"}},
        {"vantorel-cli --json --timeout=2000 w", {"walk", "watch"}},
        {"vantorel-cli watch --r", {"--rules"}},
        {"vantorel-cli firmware rollout x.dwn --re", {"--report", "--retries", "--retry-interval"}},
        {"vantorel-cli firmware --ca", {"--canary"}},
        {"vantorel-cli config apply site.cfg --d", {"--dry-run"}},
        {"vantorel-cli discover --t", {"--target", "--tftp-port", "--timeout", "--trap-port"}},
        {"vantorel-cli get --t", {"--tftp-port", "--timeout"}},
        {"vantorel-cli traps --c", {"--community", "--count"}},
        {"vantorel-cli --port ", {}},                  // a value is due
        {"vantorel-cli traps --count ", {}},           // a command's own value
        {"vantorel-cli get 127.0.1.1 1.3.6.1.2:", {}}, // an argument
        {"vantorel-cli --community=pu", {}},           // a value after '='
    };
    for (const TCompletionCase& c : cases) {
        SCOPED_TRACE(c.line);
        QStringList offered = Complete(QString::fromLatin1(c.line));
        // Both lists are sorted so the order of offers doesn't matter, and joined so a mismatch
        // prints in full.
        if (c.exact) {
            QStringList expected = c.expected;
            expected.sort();
            offered.sort();
            EXPECT_EQ(Str(offered.join(u' ')), Str(expected.join(u' ')));
        } else {
            for (const QString& word : c.expected)
                EXPECT_TRUE(offered.contains(word)) << Str(word);
        }
        for (const QString& word : c.absent)
            EXPECT_FALSE(offered.contains(word)) << Str(word);
    }
}

} // namespace
