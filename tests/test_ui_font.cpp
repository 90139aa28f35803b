// The dialog font: the font that draws the Chinese text, found by fontconfig,
// gives the dialog units; without any font for Chinese the program says so,
// once. The font sets are fontconfig configurations of a few font folders
// (Debian's fonts-dejavu-core, fonts-wqy-microhei, fonts-arphic-uming).
#include "tests/test_ui_support.h"

#include "platform/ui/ChineseFont.h"
#include "platform/ui/DialogUnits.h"

#include <QDir>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kLatinFonts = "/usr/share/fonts/truetype/dejavu"; // Latin only
const char* const kSansCjkFonts = "/usr/share/fonts/truetype/wqy";  // WenQuanYi Micro Hei, sans-serif
const char* const kSongFonts = "/usr/share/fonts/truetype/arphic";  // AR PL UMing, serif

// A fontconfig configuration with the system's rules and only these fonts,
// caching what it finds in a scratch folder.
std::string ConfigXml(const std::vector<const char*>& dirs, const QString& cacheDir)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    for (const char* dir : dirs)
        xml += std::string("  <dir>") + dir + "</dir>\n";
    xml += "  <cachedir>" + cacheDir.toStdString() + "</cachedir>\n";
    xml += "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n";
    return xml;
}

struct FontSet
{
    QTemporaryDir cache;
    FcConfig* config = FcConfigCreate();
    explicit FontSet(const std::vector<const char*>& dirs)
    {
        for (const char* dir : dirs)
            EXPECT_TRUE(QDir(dir).exists()) << dir << " is missing: scripts/deps.sh installs it";
        std::string xml = ConfigXml(dirs, cache.path());
        EXPECT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue));
        EXPECT_TRUE(FcConfigBuildFonts(config));
    }
    ~FontSet() { FcConfigDestroy(config); }
};

const std::vector<std::string> kSong = {"宋体", "AR PL UMing CN", "AR PL UMing TW", "AR PL UMing HK"};

} // namespace

TEST(ChineseFont, FontconfigsChoiceAmongTheInstalledFonts)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> dirs;
        std::vector<std::string> faces;
        std::string expected;
    } cases[] = {
        {"Song font asked by name", {kLatinFonts, kSansCjkFonts, kSongFonts}, kSong, "AR PL UMing CN"},
        {"no face: serif before sans-serif", {kLatinFonts, kSansCjkFonts, kSongFonts}, {}, "AR PL UMing CN"},
        {"unknown face: serif before sans-serif", {kLatinFonts, kSansCjkFonts, kSongFonts}, {"MS Shell Dlg"}, "AR PL UMing CN"},
        {"no Song font: the sans-serif one", {kLatinFonts, kSansCjkFonts}, kSong, "WenQuanYi Micro Hei"},
        {"no font for Chinese", {kLatinFonts}, kSong, ""},
    };
    for (const Case& c : cases) {
        FontSet fonts(c.dirs);
        EXPECT_EQ(FindChineseFontFamily(fonts.config, c.faces), c.expected) << c.name;
    }
}

TEST(ChineseFont, TheDialogFontIsTheOneThatDrawsTheChineseText)
{
    QFont font = DialogFont("宋体", 9);
    EXPECT_EQ(QFontInfo(font).family().toStdString(), ChineseFontFamily(kSong));
    // Its own glyphs draw the template texts, with no fallback font.
    QFontMetrics fm(font);
    for (QChar ch : QString::fromUtf8("你希望从哪个网址开始网页数线程数关于确定爬行情况"))
        EXPECT_TRUE(fm.inFont(ch)) << QString(ch).toStdString();
}

// Run by the next test in a process of its own, on a font set of its own
// (FONTCONFIG_FILE): prints the dialog font and its base units, after asking
// for the font twice.
TEST(ChineseFontProbe, PrintsTheDialogFont)
{
    if (qEnvironmentVariableIsEmpty("QV_FONT_PROBE"))
        GTEST_SKIP() << "run by ChineseFont.WithoutTheSongFont...";
    DialogFont("宋体", 9);
    QFont font = DialogFont("宋体", 9);
    DialogFont("MS Shell Dlg", 8);
    DialogBaseUnits base = BaseUnitsOf(font);
    std::printf("probe: family=%s units=%dx%d\n", QFontInfo(font).family().toUtf8().constData(), base.cx, base.cy);
}

TEST(ChineseFont, WithoutTheSongFontTheUnitsComeFromTheDrawingFontAndWithoutAnyFontOneNotice)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> dirs;
        QString family;     // of the dialog font
        int notices;        // lines on standard error
    } cases[] = {
        {"sans-serif font for Chinese only", {kLatinFonts, kSansCjkFonts}, "WenQuanYi Micro Hei", 0},
        {"no font for Chinese", {kLatinFonts}, "", 1},
    };
    for (const Case& c : cases) {
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        QFile conf(scratch.filePath("fonts.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(ConfigXml(c.dirs, scratch.path()).c_str());
        conf.close();
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FONTCONFIG_FILE", conf.fileName());
        env.insert("QV_FONT_PROBE", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        probe.setProcessEnvironment(env);
        probe.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ChineseFontProbe.*"});
        ASSERT_TRUE(probe.waitForFinished(30000)) << c.name;
        EXPECT_EQ(probe.exitCode(), 0) << c.name;
        QString out = QString::fromUtf8(probe.readAllStandardOutput());
        QString err = QString::fromUtf8(probe.readAllStandardError());
        QRegularExpressionMatch m = QRegularExpression("probe: family=(.*) units=(\\d+)x(\\d+)").match(out);
        ASSERT_TRUE(m.hasMatch()) << c.name << ": " << out.toStdString();
        EXPECT_EQ(err.count("No font with Chinese glyphs"), c.notices) << c.name << ": " << err.toStdString();
        if (c.family.isEmpty())
            continue;
        EXPECT_EQ(m.captured(1), c.family) << c.name;
        // The units are that font's: the Latin letters are measured in it (at
        // this size its Latin letters happen to measure as DejaVu Sans's do;
        // the family above tells the fonts apart).
        QFont drawing;
        drawing.setFamilies({c.family});
        drawing.setPixelSize(12);
        ASSERT_EQ(QFontInfo(drawing).family(), c.family);
        DialogBaseUnits expected = BaseUnitsOf(drawing);
        EXPECT_EQ(m.captured(2).toInt(), expected.cx) << c.name;
        EXPECT_EQ(m.captured(3).toInt(), expected.cy) << c.name;
    }
}
