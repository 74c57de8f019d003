// The shape check in front of the parser: files no real input resembles are
// refused with their line before the parser can overflow its stack on them.

#include "XmlFile.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace korvane::xml {
namespace {

std::string nested(std::size_t depth) {
    std::string text = "<Services>\n";
    for (std::size_t i = 1; i < depth; ++i)
        text += "<a>";
    for (std::size_t i = 1; i < depth; ++i)
        text += "</a>";
    return text + "\n</Services>\n";
}

std::string attributes(std::size_t count) {
    std::string text = "<Services>\n\n<Reader";
    for (std::size_t i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"1\"";
    return text + "/>\n</Services>\n";
}

struct ShapeCase {
    const char* name;
    std::string text;
    int line;            // 0: accepted
    const char* message; // part of the refusal
};

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, RefusesOnlyWhatNoRealFileHas) {
    const std::string path = ::testing::TempDir() + "/korvane-shape-" + GetParam().name + ".xml";
    std::ofstream(path, std::ios::binary) << GetParam().text;
    TiXmlDocument document;
    const auto start = std::chrono::steady_clock::now();
    const LoadResult loaded = loadXmlFile(path, document);
    const auto took = std::chrono::steady_clock::now() - start;
    std::remove(path.c_str());

    EXPECT_LT(took, std::chrono::seconds(2));
    if (GetParam().line == 0) {
        EXPECT_TRUE(loaded.ok()) << loaded.row << ": " << loaded.message;
        return;
    }
    EXPECT_EQ(loaded.status, LoadStatus::Malformed);
    EXPECT_EQ(loaded.row, GetParam().line);
    EXPECT_NE(loaded.message.find(GetParam().message), std::string::npos) << loaded.message;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ShapeTest,
    ::testing::Values(ShapeCase{"depth_64", nested(64), 0, ""},
                      ShapeCase{"depth_65", nested(65), 2, "elements nested deeper than 64"},
                      // About 280 KB: what overflowed the parser's stack.
                      ShapeCase{"depth_40000", nested(40'000), 2, "elements nested deeper than 64"},
                      ShapeCase{
                          "markup_that_is_not_an_element",
                          "<?xml version=\"1.0\"?>\n<!-- <a><a><a> -->\n<Services note=\"<a>\">" +
                              std::string("<![CDATA[") + std::string(100, '<') + "a>]]>\n" +
                              nested(63) + "</Services>\n",
                          0, ""},
                      ShapeCase{"attributes_256", attributes(256), 0, ""},
                      ShapeCase{"attributes_40000", attributes(40'000), 3,
                                "more than 256 attributes on one element"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace korvane::xml
