// corlix.exe as the mingw-w64 cross-build leaves it: the version information and manifest
// Windows reads from it, the program icon, and that it stands alone (GUI subsystem, app.so
// and the compiler's runtime not linked).

#include "tests/unit/runner/pe_image.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

namespace vantrel::test {
namespace {

constexpr std::uint16_t kIconType = 3;
constexpr std::uint16_t kVersionType = 16;
constexpr std::uint16_t kGroupIconType = 14;
constexpr std::uint16_t kManifestType = 24;
constexpr std::uint16_t kProcessManifestId = 1;
constexpr std::uint16_t kProgramIconId = 101;
constexpr std::uint16_t kTrayVpnOnIconId = 102;
constexpr std::uint16_t kTrayVpnOffIconId = 103;
constexpr std::uint16_t kWindowsGuiSubsystem = 2;

class CorlixPeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            image = std::make_unique<PeImage>(PeImage::fromFile(VANTREL_CORLIX_EXE));
        } catch (const std::exception &error) {
            loadError = error.what();
        }
    }
    static void TearDownTestSuite() { image.reset(); }

    void SetUp() override {
        ASSERT_TRUE(image) << loadError << " (the cross-build makes corlix.exe: bash scripts/build.sh without VANTREL_SKIP_WIN32)";
    }

    static inline std::unique_ptr<PeImage> image;
    static inline std::string loadError;
};

TEST_F(CorlixPeTest, VersionResourceCarriesTheReleaseIdentity) {
    const auto data = image->resource(kVersionType, 1);
    ASSERT_TRUE(data);
    const VersionResource version = parseVersionResource(*data);

    const std::array<std::uint16_t, 4> numeric{0, 2, 23, 15361};
    EXPECT_EQ(version.fileVersion, numeric);
    EXPECT_EQ(version.productVersion, numeric);

    const std::pair<const char *, const char *> strings[] = {
        {"CompanyName", "Vantrel"},
        {"ProductName", "Vantrel"},
        {"FileDescription", "Vantrel Windows Client"},
        {"InternalName", "corlix"},
        {"OriginalFilename", "corlix.exe"},
        {"FileVersion", "0.2.23+2026060801"},
        {"ProductVersion", "0.2.23+2026060801"},
    };
    for (const auto &[name, expected] : strings) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(version.strings.contains(name));
        EXPECT_EQ(version.strings.at(name), expected);
    }
}

// One setting of the manifest: an element in its namespace, and its text or an attribute.
struct ManifestSetting {
    const char *element;
    const char *namespaceUri;
    const char *attribute;  // nullptr: the element's text
    const char *expected;
};

struct ManifestElement {
    QString namespaceUri;
    QXmlStreamAttributes attributes;
    QString text;
};

// The first element with that local name; none when there is none.
std::optional<ManifestElement> findElement(const QByteArray &manifest, const char *name) {
    QXmlStreamReader xml(manifest);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String(name)) continue;
        ManifestElement element{xml.namespaceUri().toString(), xml.attributes(), {}};
        element.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        return element;
    }
    return std::nullopt;
}

TEST_F(CorlixPeTest, ManifestAsksForNoElevationAndPerMonitorDpi) {
    const auto data = image->resource(kManifestType, kProcessManifestId);
    ASSERT_TRUE(data);
    const QByteArray manifest(data->data(), static_cast<qsizetype>(data->size()));
    // Windows refuses to start a program whose manifest is not well-formed.
    QXmlStreamReader xml(manifest);
    while (!xml.atEnd()) xml.readNext();
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    // Windows ignores a setting whose element is in another namespace, so namespaces count.
    const ManifestSetting settings[] = {
        {"assemblyIdentity", "urn:schemas-microsoft-com:asm.v1", "name", "Vantrel"},
        {"description", "urn:schemas-microsoft-com:asm.v1", nullptr, "Vantrel"},
        {"requestedExecutionLevel", "urn:schemas-microsoft-com:asm.v3", "level", "asInvoker"},
        {"dpiAware", "http://schemas.microsoft.com/SMI/2005/WindowsSettings", nullptr, "true/pm"},
        {"longPathAware", "http://schemas.microsoft.com/SMI/2016/WindowsSettings", nullptr, "true"},
    };
    for (const ManifestSetting &setting : settings) {
        SCOPED_TRACE(setting.element);
        const std::optional<ManifestElement> element = findElement(manifest, setting.element);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->namespaceUri, QLatin1String(setting.namespaceUri));
        const QString value = setting.attribute ? element->attributes.value(QLatin1String(setting.attribute)).toString() : element->text;
        EXPECT_EQ(value, QLatin1String(setting.expected));
    }
}

// The program's icon and the tray's two, for a VPN that is on and for one that is not.
TEST_F(CorlixPeTest, IconGroupsPointAtTheirImages) {
    for (const std::uint16_t groupId : {kProgramIconId, kTrayVpnOnIconId, kTrayVpnOffIconId}) {
        SCOPED_TRACE("group " + std::to_string(groupId));
        const auto group = image->resource(kGroupIconType, groupId);
        ASSERT_TRUE(group);
        const std::vector<IconGroupEntry> entries = parseIconGroup(*group);
        ASSERT_FALSE(entries.empty());
        for (const IconGroupEntry &entry : entries) {
            SCOPED_TRACE("icon " + std::to_string(entry.iconId));
            const auto icon = image->resource(kIconType, entry.iconId);
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->size(), entry.bytes);
        }
    }
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST_F(CorlixPeTest, StandsAloneAsAWindowsProgram) {
    EXPECT_EQ(image->subsystem(), kWindowsGuiSubsystem);  // a console subsystem would open a console window

    std::vector<std::string> imports;
    for (const std::string &name : image->importedLibraries()) imports.push_back(lowerCase(name));
    EXPECT_NE(std::find(imports.begin(), imports.end(), "winhttp.dll"), imports.end());
    // app.so is loaded at run time; the compiler's runtime is linked in, not shipped beside it.
    for (const char *absent : {"app.so", "libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(std::find(imports.begin(), imports.end(), absent), imports.end());
    }
}

}  // namespace
}  // namespace vantrel::test
