// What every installed program says of itself.
#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "support/test_machine.h"

namespace {

// --version: the program's name, the project's and its version on the first
// line, the licence after it, on standard output alone; and a version that
// cannot be written is a failure.
TEST(Programs, EachSaysItsVersion) {
    const std::pair<const char*, const char*> programs[] = {
        {"korvax", KORVAX_BINARY},
        {"mod2dsmf", MOD2DSMF_BINARY},
        {"dsmf-play", DSMF_PLAY_BINARY},
        {"png2pcx", PNG2PCX_BINARY},
        {"korvax-obj2object", KORVAX_OBJ2OBJECT},
        {"korvax-object-preview", KORVAX_OBJECT_PREVIEW},
    };
    test::TempDir dir;
    const std::string out = (dir.path() / "out.txt").string(), err = (dir.path() / "err.txt").string();
    for (const auto& [name, binary] : programs) {
        SCOPED_TRACE(name);
        test::Child said = test::Child::spawn({binary, "--version"}, {}, "/dev/null", out, err);
        EXPECT_EQ(said.wait_for(std::chrono::seconds(30)), 0);
        const std::string text = test::slurp(out);
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), std::string(name) + " (Korvax) " + KORVAX_VERSION + "\n");
        EXPECT_NE(text.find("GPLv3+"), std::string::npos) << text;
        EXPECT_EQ(test::slurp(err), "");

        test::Child full = test::Child::spawn({binary, "--version"}, {}, "/dev/null", "/dev/full", err);
        EXPECT_EQ(full.wait_for(std::chrono::seconds(30)), 74);
        EXPECT_NE(test::slurp(err).find("cannot write"), std::string::npos);
    }
}

}  // namespace
