// Makes the station's manual, one HTML page, from the README when the station is built:
//   vantorel-manual-html README.md OUTPUT.html VERSION
// Qt's Markdown reader and HTML writer do the work; the page gets a title, the version, a
// list of contents after the title (anchor "contents") and an alphabetical index of the
// sections at the end (anchor "index"), where Help's two entries open it.

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>

namespace {

struct THeading {
    int Level;
    QString Text;
    QString Id;
};

// A name for the heading's anchor: lower case letters and digits joined by '-', unique.
QString AnchorId(const QString& text, QSet<QString>& used) {
    QString id = text.toLower();
    id.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    id.remove(QRegularExpression(QStringLiteral("^-+|-+$")));
    if (id.isEmpty())
        id = QStringLiteral("section");
    QString unique = id;
    for (int n = 2; used.contains(unique) || unique == QLatin1String("contents") ||
                    unique == QLatin1String("index");
         ++n)
        unique = QStringLiteral("%1-%2").arg(id).arg(n);
    used.insert(unique);
    return unique;
}

// Gives every heading of the document an anchor and returns the headings in order.
QList<THeading> AnchorHeadings(QTextDocument& document) {
    QList<THeading> headings;
    QSet<QString> used;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level <= 0 || block.text().trimmed().isEmpty())
            continue;
        const THeading heading{level, block.text().trimmed(), AnchorId(block.text(), used)};
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat anchor;
        anchor.setAnchor(true);
        anchor.setAnchorNames({heading.Id});
        cursor.mergeCharFormat(anchor);
        headings << heading;
    }
    return headings;
}

QString Link(const THeading& heading) {
    return QStringLiteral("<a href=\"#%1\">%2</a>").arg(heading.Id, heading.Text.toHtmlEscaped());
}

// The sections below the title, nested by level.
QString ContentsHtml(const QList<THeading>& headings) {
    QString html = QStringLiteral("<h2><a name=\"contents\"></a>Contents</h2>\n<ul>\n");
    for (const THeading& heading : headings) {
        if (heading.Level < 2 || heading.Level > 3)
            continue;
        html += heading.Level == 2 ? QStringLiteral("<li>")
                                   : QStringLiteral("<li style=\"margin-left:2em\">");
        html += Link(heading) + QStringLiteral("</li>\n");
    }
    html += QStringLiteral("<li><a href=\"#index\">Index</a></li>\n</ul>\n");
    return html;
}

// Every section by name, in alphabetical order.
QString IndexHtml(QList<THeading> headings) {
    headings.erase(std::remove_if(headings.begin(), headings.end(),
                                  [](const THeading& h) { return h.Level < 2; }),
                   headings.end());
    std::stable_sort(headings.begin(), headings.end(), [](const THeading& a, const THeading& b) {
        return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });
    QString html = QStringLiteral("<hr />\n<h2><a name=\"index\"></a>Index</h2>\n<ul>\n");
    for (const THeading& heading : headings)
        html += QStringLiteral("<li>") + Link(heading) + QStringLiteral("</li>\n");
    html += QStringLiteral("</ul>\n");
    return html;
}

int Fail(const QString& text) {
    std::fprintf(stderr, "vantorel-manual-html: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no display at build time
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return Fail(QStringLiteral("usage: vantorel-manual-html README.md OUTPUT.html VERSION"));
    QFile readme(arguments[1]);
    if (!readme.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1: %2").arg(arguments[1], readme.errorString()));
    const QString markdown = QString::fromUtf8(readme.readAll());

    QTextDocument document;
    // The same page whatever fonts the build machine has.
    document.setDefaultFont(QFont(QStringLiteral("sans-serif"), 11));
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    const QList<THeading> headings = AnchorHeadings(document);
    if (headings.isEmpty() || headings.front().Level != 1)
        return Fail(QStringLiteral("%1 does not start with a title").arg(arguments[1]));
    document.setMetaInformation(QTextDocument::DocumentTitle,
                                headings.front().Text + QStringLiteral(" manual"));
    QString html = document.toHtml();

    // The contents after the title, the index at the end.
    const int titleEnd = html.indexOf(QLatin1String("</h1>"));
    const int bodyEnd = html.lastIndexOf(QLatin1String("</body>"));
    if (titleEnd < 0 || bodyEnd < titleEnd)
        return Fail(QStringLiteral("unexpected HTML from the Markdown reader"));
    html.insert(bodyEnd, IndexHtml(headings));
    html.insert(
        titleEnd + 5,
        QStringLiteral("\n<p>Manual of version %1.</p>\n").arg(arguments[3].toHtmlEscaped()) +
            ContentsHtml(headings));

    QSaveFile out(arguments[2]);
    const QByteArray bytes = html.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush() ||
        !out.commit())
        return Fail(QStringLiteral("cannot write %1: %2").arg(arguments[2], out.errorString()));
    return 0;
}
