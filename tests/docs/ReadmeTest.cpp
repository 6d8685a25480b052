// The README as a newcomer meets it: the two commands for a fresh machine come first, CI runs the
// second, every page under docs/ is reachable from it, and no relative link of the README or of
// those pages leads nowhere.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kSource = QStringLiteral(DCF77_SOURCE_DIR);

QString Read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// Relative link targets of a Markdown text, without their #anchors.
QStringList RelativeLinks(const QString &markdown) {
    QStringList links;
    static const QRegularExpression link(R"(\]\(([^)#\s]+)(#[^)]*)?\))");
    for (auto it = link.globalMatch(markdown); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (!target.contains("://")) links << target;
    }
    return links;
}

TEST(Readme, StartsWithTheTwoCommandsAndCiRunsTheTestOne) {
    const QStringList commands =
        Read(kSource + "/README.md").split('\n').filter(QRegularExpression("^    tools/"));
    ASSERT_GE(commands.size(), 2);
    EXPECT_TRUE(commands[0].startsWith("    tools/run ")) << commands[0].toStdString();
    EXPECT_TRUE(commands[1].startsWith("    tools/test ")) << commands[1].toStdString();
    EXPECT_TRUE(Read(kSource + "/.ci/run").contains("tools/test"));
    for (const char *tool : {"run", "test"})
        EXPECT_TRUE(QFileInfo(kSource + "/tools/" + QString(tool)).isExecutable()) << tool;
}

TEST(Readme, LinksEveryDocsPageAndEveryRelativeLinkResolves) {
    const QStringList readmeLinks = RelativeLinks(Read(kSource + "/README.md"));
    const QStringList pages = QDir(kSource + "/docs").entryList({"*.md"}, QDir::Files);
    ASSERT_FALSE(pages.isEmpty());
    for (const QString &page : pages)
        EXPECT_TRUE(readmeLinks.contains("docs/" + page)) << page.toStdString() << " unlinked";

    QStringList documents{"README.md"};
    for (const QString &page : pages)
        documents << "docs/" + page;
    for (const QString &document : documents) {
        const QString folder = QFileInfo(kSource + "/" + document).absolutePath();
        for (const QString &target : RelativeLinks(Read(kSource + "/" + document)))
            EXPECT_TRUE(QFileInfo::exists(folder + "/" + target))
                << document.toStdString() << " links to missing " << target.toStdString();
    }
}

} // namespace
