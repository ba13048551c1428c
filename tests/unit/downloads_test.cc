#include <gtest/gtest.h>
#include <set>
#include <string>

#include "core/downloads.h"

namespace {

using shell::core::kDownloadNameMax;
using shell::core::plain_download_name;
using shell::core::unique_download_name;

TEST(PlainDownloadName, LeavesOnePlainNameOfWhateverItIsGiven) {
    struct Case {
        std::string given, expected;
    };
    const Case cases[] = {
        {"cierre.csv", "cierre.csv"},
        {"Informe de caja 3.pdf", "Informe de caja 3.pdf"},
        {"año-señal.csv", "año-señal.csv"},
        {"../../.profile", "profile"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"/etc/passwd", "passwd"},
        {"informes/", "descarga"},
        {".bashrc", "bashrc"},
        {"...", "descarga"},
        {"..", "descarga"},
        {"", "descarga"},
        {"  cierre.csv. . ", "cierre.csv"},
        {"ci\nerre\t\x1b[31m.csv", "cierre[31m.csv"},
        {std::string("cie\0rre.csv", 11), "cierre.csv"},
        {"a<b>c:d\"e|f?g*.txt", "abcdefg.txt"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"console.txt", "console.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_download_name(c.given), c.expected) << "given: " << c.given;
}

TEST(PlainDownloadName, CutsLongNamesAndKeepsTheExtension) {
    const auto long_name = plain_download_name(std::string(300, 'x') + ".csv");
    EXPECT_EQ(long_name.size(), kDownloadNameMax);
    EXPECT_TRUE(long_name.ends_with("x.csv"));

    // Cut on a character boundary: "ñ" is two bytes and none is split.
    std::string wide;
    for (int i = 0; i < 200; ++i)
        wide += "ñ";
    const auto cut = plain_download_name(wide + ".pdf");
    EXPECT_LE(cut.size(), kDownloadNameMax);
    EXPECT_TRUE(cut.ends_with("ñ.pdf"));
    EXPECT_EQ((cut.size() - 4) % 2, 0u);

    // A long "extension" is part of the name and cut with it.
    const auto no_ext = plain_download_name("a." + std::string(300, 'z'));
    EXPECT_EQ(no_ext.size(), kDownloadNameMax);
}

TEST(UniqueDownloadName, NumbersTheNameUntilItIsFree) {
    std::set<std::string, std::less<>> taken;
    const auto is_taken = [&](std::string_view n) { return taken.contains(n); };
    struct Case {
        std::string plain, expected;
    };
    const Case steps[] = {
        {"cierre.csv", "cierre.csv"},         {"cierre.csv", "cierre (1).csv"},
        {"cierre.csv", "cierre (2).csv"},     {"informe", "informe"},
        {"informe", "informe (1)"},           {"copia.tar.gz", "copia.tar.gz"},
        {"copia.tar.gz", "copia.tar (1).gz"},
    };
    for (const auto& s : steps) {
        const auto name = unique_download_name(s.plain, is_taken);
        EXPECT_EQ(name, s.expected);
        taken.insert(name);
    }
    // A folder where every number is taken gives no name rather than a replaced file.
    EXPECT_EQ(unique_download_name("x.csv", [](std::string_view) { return true; }), "");
}

TEST(DownloadNotice, NamesTheFileAndTheFolder) {
    EXPECT_EQ(shell::core::download_done_notice("cierre.csv", "Descargas"),
              "Descargado: cierre.csv, en Descargas");
    EXPECT_EQ(shell::core::download_failed_notice("cierre.csv"), "No se pudo descargar cierre.csv");
}

} // namespace
