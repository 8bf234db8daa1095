// Drives the built orvane-jsc as a child process with script files written
// to a throwaway folder, checking its exit status and both output streams.
#include "ProgramRun.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using jsrunner::testing::ProgramRun;
using jsrunner::testing::runProgram;
using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::StartsWith;

// The whole of standard output for a help run is compared with this, including the line feed that
// main appends to its own copy of the text. A change to either copy has to be made in both.
const std::string versionLine = "QuickJS version 2026-06-04 (orvane JavaScriptCore shim)\n";
// Expected on standard error, unlike versionLine, which the program writes to standard output.
const std::string usageLine = "usage: orvane-jsc --script <file.js>\n";

// A private folder for one test's script files, removed afterwards.
class ScriptFolder {
public:
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real folder name only after the call. That is why path_ is set last.
    ScriptFolder() {
        const char* tmp = std::getenv("TMPDIR");
        // Without TMPDIR the folder goes under /tmp. A TMPDIR that is set must be absolute,
        // because cannotRead expects the reported path to begin with a slash.
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/jsc-test.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~ScriptFolder() {
        // The error_code overload reports a failed removal here instead of throwing, as an
        // exception leaving a destructor would end the test program. A folder that cannot be
        // removed is simply left behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Each object owns its folder. With a copy, the first of the two destroyed would delete the
    // files that the other still refers to.
    ScriptFolder(const ScriptFolder&) = delete;
    ScriptFolder& operator=(const ScriptFolder&) = delete;

    // Binary mode keeps the bytes exactly as given, which the cases with invalid UTF-8 and NUL
    // rely on. The stream is a temporary, so it is flushed and closed at the end of its statement,
    // before the path is returned and a child can open the file.
    std::string write(const std::string& name, const std::string& bytes) const {
        const auto file = path_ / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file.string();
    }
    // Only joins the names and creates nothing, so it also serves for files that are meant to be
    // missing.
    std::string pathOf(const std::string& name) const { return (path_ / name).string(); }

    // "@name" stands for the path of that file in the folder.
    std::vector<std::string> resolve(const std::vector<std::string>& arguments) const {
        std::vector<std::string> resolved;
        for (const auto& argument : arguments) {
            // Only an @ at the very start is replaced: "@a.js" becomes the full path, while
            // "--script=@a.js" is passed on unchanged. The file need not exist.
            resolved.push_back(argument.starts_with('@') ? pathOf(argument.substr(1)) : argument);
        }
        return resolved;
    }

private:
    std::filesystem::path path_;
};

// ORVANE_JSC_PATH has to be defined when this file is compiled. It must be a path to the
// executable, not a bare command name, since runProgram does not search PATH.
ProgramRun runJsc(const std::vector<std::string>& arguments) {
    return runProgram(ORVANE_JSC_PATH, arguments);
}

// One row of the table. Output and status must match exactly, while standard error goes through a
// matcher, because stack traces and engine messages are checked only in part.
struct CliCase {
    std::string name;
    // A key that ends in a slash makes a directory instead of a file, and its value is then
    // unused.
    std::map<std::string, std::string> files; // written before the run
    std::vector<std::string> arguments;       // "@name" is a file's path
    std::string out;
    Matcher<const std::string&> err;
    int status;
};

// The usual run: one script file "s.js" passed with --script.
CliCase script(std::string name, std::string source, std::string out,
               Matcher<const std::string&> err = Eq(""), int status = 0) {
    // With the two defaults a row expects a clean run: nothing on standard error and status 0.
    // Rows for failing scripts have to pass both.
    return {std::move(name),       {{"s.js", std::move(source)}},
            {"--script", "@s.js"}, std::move(out),
            std::move(err),        status};
}

// Expects no output and status 1. Here file is the name as it appears in the message, so the
// directory case passes "folder.js" although its key in files is "folder.js/".
CliCase cannotRead(std::string name, std::map<std::string, std::string> files, std::string file) {
    return {std::move(name),
            std::move(files),
            {"--script", "@" + file},
            "",
            // The folder's path is not known here; the test checks the rest.
            AllOf(StartsWith("cannot read /"), EndsWith("/" + file + "\n")),
            1};
}

// Names the case in test output instead of a dump of its bytes.
void PrintTo(const CliCase& testCase, std::ostream* os) {
    *os << testCase.name;
}

// Shared by the five suites instantiated below, so a single test body checks every row.
class CommandLineTable : public ::testing::TestWithParam<CliCase> {};

// The files have to be in place before the child starts, and folder has to live until it has
// ended, since its destructor deletes them. The checks are EXPECT, not ASSERT, so a failing row
// reports output, errors and status together.
TEST_P(CommandLineTable, statusAndOutput) {
    const auto& testCase = GetParam();
    ScriptFolder folder;
    for (const auto& [name, bytes] : testCase.files) {
        if (name.ends_with('/')) {
            std::filesystem::create_directory(folder.pathOf(name));
        } else {
            folder.write(name, bytes);
        }
    }
    const auto run = runJsc(folder.resolve(testCase.arguments));
    EXPECT_EQ(run.out, testCase.out);
    EXPECT_THAT(run.err, testCase.err);
    EXPECT_EQ(run.status, testCase.status);
}

// The two scripts print different text, so the output tells which one ran. In the rows that expect
// a refusal, any text from them would show that a script was run after all.
const std::map<std::string, std::string> printsA{{"a.js", "print('from a')"},
                                                 {"b.js", "print('from b')"}};

// These rows fix how the arguments are read. Help wins wherever it stands, even in the place of
// the script path, and ends with status 1 although it writes to standard output. Otherwise the
// argument after the first --script is the path, whatever it looks like: in "--script --script
// @b.js" the second --script is taken as a file name. Unknown arguments are skipped, but without a
// usable --script the result is the usage line.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTable,
    ::testing::Values(
        CliCase{"noArguments", {}, {}, "", Eq(usageLine), 1},
        CliCase{"scriptOptionLast", {}, {"--script"}, "", Eq(usageLine), 1},
        CliCase{"scriptOptionAfterPath", printsA, {"@a.js", "--script"}, "", Eq(usageLine), 1},
        CliCase{"pathWithoutOption", printsA, {"@a.js"}, "", Eq(usageLine), 1},
        CliCase{"optionWithValueJoined", printsA, {"--script=@a.js"}, "", Eq(usageLine), 1},
        CliCase{"shortHelp", {}, {"-h"}, versionLine, Eq(""), 1},
        CliCase{"longHelp", {}, {"--help"}, versionLine, Eq(""), 1},
        CliCase{"helpAfterValidScript",
                printsA,
                {"--script", "@a.js", "--help"},
                versionLine,
                Eq(""),
                1},
        CliCase{"helpBeforeMissingScript",
                {},
                {"-h", "--script", "@missing.js"},
                versionLine,
                Eq(""),
                1},
        CliCase{"helpAsScriptPath", {}, {"--script", "-h"}, versionLine, Eq(""), 1},
        CliCase{"firstOfTwoScripts",
                printsA,
                {"--script", "@a.js", "--script", "@b.js"},
                "from a\n",
                Eq(""),
                0},
        CliCase{"secondScriptOptionIsThePath",
                printsA,
                {"--script", "--script", "@b.js"},
                "",
                Eq("cannot read --script\n"),
                1},
        CliCase{"otherArgumentsIgnored",
                printsA,
                {"-e", "x", "--script", "@a.js", "--verbose"},
                "from a\n",
                Eq(""),
                0}),
    [](const auto& info) { return info.param.name; });

// Each print call gives one line, with its arguments joined by single spaces, so print() still
// yields a line feed. The row with a NUL passes the length 4 for a, NUL, b and line feed, because
// a plain literal would be cut at the NUL. In the row with lone surrogates each one becomes
// U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Printing, CommandLineTable,
    ::testing::Values(
        script("emptyScript", "", ""),
        script("onlyComments", "// nothing printed\n/* at all */", ""),
        script("severalArguments", "print('a', 1)", "a 1\n"),
        script("noArguments", "print()", "\n"), script("emptyString", "print('')", "\n"),
        script("undefinedAndNull", "print(undefined, null)", "undefined null\n"),
        script("consoleLogAndPrintInOrder", "console.log('one'); print('two'); console.log('x', 3)",
               "one\ntwo\nx 3\n"),
        script("printReturnsNothing", "print(typeof print('x'))", "x\nundefined\n"),
        script("consoleHasOnlyLogWhichIsPrint",
               "print(console.log === print, Object.getOwnPropertyNames(console).join())",
               "true log\n"),
        script("stringForms", "print({}, [1, [2, 3]], 1.5, true, 10n, -0)",
               "[object Object] 1,2,3 1.5 true 10 0\n"),
        script("unicodeOut", "print('\\u00e9\\u20ac\\ud83d\\ude00')", "é€😀\n"),
        script("unicodeSource", "print('ñ日本')", "ñ日本\n"),
        script("byteOrderMarkIgnored", "\xEF\xBB\xBFprint('bom')", "bom\n"),
        script("nulCharacterKept", "print('a\\0b')", std::string("a\0b\n", 4)),
        script("loneSurrogateReplaced", "print('\\ud800x', '\\udc00')", "\uFFFDx \uFFFD\n"),
        script("caughtExceptionIsNotAnError",
               "try { throw new Error('x'); } catch (e) { print('caught', e.message); }",
               "caught x\n"),
        script("largeOutputWrittenWhole", "for (let i = 0; i < 200000; i++) print(i % 10);",
               [] {
                   // Builds 200000 lines of two bytes, 400000 bytes in all. That is more than a
                   // Linux pipe holds by default (65536), so the row passes only if the child
                   // carries on after partial writes and the parent reads while the child is still
                   // running.
                   std::string out;
                   for (int i = 0; i < 200000; ++i) {
                       out += std::to_string(i % 10) + "\n";
                   }
                   return out;
               }())),
    [](const auto& info) { return info.param.name; });

// Standard output is empty in every row, even where the script printed first, because main writes
// the collected output only when there is no error. The error text is the thrown value, a line
// feed and its stack, and main adds the last line feed. So throw 42 gives "42", then "undefined"
// for the absent stack property, while throw undefined gives an empty stack line. Wording that
// belongs to the engine is matched only by its start or by fragments.
INSTANTIATE_TEST_SUITE_P(
    Failures, CommandLineTable,
    ::testing::Values(
        script("printThenThrow",
               "print('before');\nfunction thrower() { throw new Error('boom'); }\n"
               "thrower();",
               "",
               AllOf(StartsWith("Error: boom\n"), HasSubstr("thrower@"), HasSubstr("global code"),
                     EndsWith("\n")),
               1),
        script("thrownNumberHasUndefinedStack", "print(1); throw 42;", "", Eq("42\nundefined\n"),
               1),
        script("thrownUndefinedHasNoStack", "throw undefined;", "", Eq("undefined\n\n"), 1),
        script("exceptionWithoutStringForm", "throw Object.create(null);", "",
               Eq("exception\nundefined\n"), 1),
        script("throwingToStringHasNoStringForm", "throw { toString() { throw 1; } };", "",
               Eq("exception\nundefined\n"), 1),
        script("throwingStackIsEmpty",
               "throw { toString() { return 'E'; }, get stack() { throw 1; } };", "", Eq("E\n\n"),
               1),
        script("consoleErrorMissing", "print('x'); console.error('y');", "",
               AllOf(StartsWith("TypeError:"), HasSubstr("console.error"), EndsWith("\n")), 1),
        script("consoleWarnMissing", "console.warn('y');", "",
               AllOf(StartsWith("TypeError:"), HasSubstr("console.warn")), 1),
        script("consoleInfoMissing", "console.info('y');", "", StartsWith("TypeError:"), 1),
        script("syntaxError", "print('never');\nlet = ;", "", StartsWith("SyntaxError:"), 1),
        script("referenceError", "print('x'); missingName + 1;", "", StartsWith("ReferenceError:"),
               1),
        // A conversion that throws inside print is not seen by the script; it
        // fails the run even when the script goes on and catches others.
        script("throwingArgumentInPrint",
               "try { print('a', { toString() { throw new Error('inside'); } }, 'b'); }"
               " catch (e) { print('caught'); }\nprint('after');",
               "", StartsWith("Error: inside\n"), 1),
        script("symbolArgumentInPrint", "print(Symbol('s'));", "", StartsWith("TypeError:"), 1),
        script("laterExceptionReplacesEarlier",
               "print({ toString() { throw new Error('first'); } });\nthrow new Error('second');",
               "", StartsWith("Error: second\n"), 1)),
    [](const auto& info) { return info.param.name; });

// Bad contents give the same message as a missing file, since loadScriptSource returns nothing for
// both. Each bad.js breaks one decoding rule: FF cannot start a sequence, C0 AF is a two-byte form
// of 2F, ED A0 80 encodes D800, E2 82 lacks its third byte at the end of the file, and F4 90 80 80
// would be 110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    UnreadableFiles, CommandLineTable,
    ::testing::Values(cannotRead("missingFile", {}, "missing.js"),
                      cannotRead("directory", {{"folder.js/", ""}}, "folder.js"),
                      cannotRead("invalidByte", {{"bad.js", "print('\xFF')"}}, "bad.js"),
                      cannotRead("overlongForm", {{"bad.js", "print('\xC0\xAF')"}}, "bad.js"),
                      cannotRead("encodedSurrogate", {{"bad.js", "print('\xED\xA0\x80')"}},
                                 "bad.js"),
                      cannotRead("truncatedSequence", {{"bad.js", "print('x')\xE2\x82"}}, "bad.js"),
                      cannotRead("beyondUnicode", {{"bad.js", "'\xF4\x90\x80\x80'"}}, "bad.js")),
    [](const auto& info) { return info.param.name; });

// The async row needs all pending promise jobs to run before the output is written. Its loop
// awaits 1000 times and sums 0 to 999, which is 999 * 1000 / 2 = 499500, so that line comes after
// the two from f. In the BigInt row 257 keeps only its low 8 bits, giving 1, and 7n / 2n drops the
// fraction.
INSTANTIATE_TEST_SUITE_P(
    ModernSyntax, CommandLineTable,
    ::testing::Values(
        script("classes",
               "class A { #x = 1; static make() { return new A(); } get x() { return this.#x; } }\n"
               "class B extends A { get x() { return super.x + 1; } }\n"
               "print(new B().x, A.make().x, new B() instanceof A);",
               "2 1 true\n"),
        script("bigInt", "print(2n ** 64n, typeof 1n, BigInt.asUintN(8, 257n), 7n / 2n);",
               "18446744073709551616 bigint 1 3\n"),
        script("asyncFunctionsResolvedBeforeExit",
               "async function f() { await null; print('after await'); return 5; }\n"
               "f().then(v => print('resolved', v));\n"
               "(async () => { let n = 0; for (let i = 0; i < 1000; i++) n += await i;"
               " print('sum', n); })();\n"
               "print('sync first');",
               "sync first\nafter await\nresolved 5\nsum 499500\n"),
        script("otherSyntax",
               "const { a, ...rest } = { a: 1, b: 2, c: 3 };\n"
               "function* gen() { yield* [1, 2]; }\n"
               "print(a, Object.keys(rest), [...gen()], null ?? 'dflt', ({})?.x?.y,"
               " `t${a}`, [3, 1, 2].toSorted?.() ?? 'no toSorted', 2 ** 10);",
               "1 b,c 1,2 dflt undefined t1 1,2,3 1024\n")),
    [](const auto& info) { return info.param.name; });

// The path in the message is the one passed, not a normalised form.
TEST(CommandLine, cannotReadNamesThePathAsPassed) {
    ScriptFolder folder;
    // pathOf("") ends in a slash, so the path contains a double slash, a dot and a dot-dot, each
    // of which normalising would remove.
    const std::string path = folder.pathOf("") + "/./nowhere/../missing.js";
    const auto run = runJsc({"--script", path});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "cannot read " + path + "\n");
    EXPECT_EQ(run.status, 1);
}

TEST(CommandLine, unreadablePermissions) {
    // Permission bits do not stop root, so the script would run and the expectations below could
    // not hold.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    ScriptFolder folder;
    // The file has to be written while it is still writable; mode 0 comes afterwards. The folder
    // can be cleaned up all the same, because deleting a file needs rights on its folder, not on
    // the file.
    const auto path = folder.write("locked.js", "print('x')");
    ::chmod(path.c_str(), 0);
    const auto run = runJsc({"--script", path});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "cannot read " + path + "\n");
    EXPECT_EQ(run.status, 1);
}

// A reader that has gone makes the run a failure the engine can tell from
// one that printed nothing, not a death by signal.
TEST(CommandLine, outputWithNoReaderIsAFailure) {
    ScriptFolder folder;
    const auto path = folder.write("s.js", "print('nobody reads this');");
    // The script itself succeeds, so the only thing that can fail is main's final write. It gets
    // an error instead of a signal because main ignores SIGPIPE, which runProgram has set back to
    // its deadly default.
    const auto run = runProgram(ORVANE_JSC_PATH, {"--script", path}, {.stdoutReaderGone = true});
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cannot write output\n");
}

// Scripts get the language's own objects and print, nothing that reaches
// files, the environment, the process or a timer.
TEST(ScriptGlobals, nothingBeyondPrintAndConsole) {
    ScriptFolder folder;
    // The in operator also finds inherited properties. Any name that exists is printed, so a
    // failing comparison shows which one; with none, join gives an empty string and the output is
    // a lone line feed.
    const auto path = folder.write(
        "s.js",
        "print(['setTimeout', 'setInterval', 'setImmediate', 'queueMicrotask', 'require',"
        " 'process', 'load', 'read', 'readFile', 'readline', 'quit', 'exit', 'importScripts',"
        " 'fetch', 'XMLHttpRequest', 'Deno', 'Bun', 'std', 'os', 'debug', 'gc', '$vm']"
        ".filter(n => n in globalThis).join());");
    const auto run = runJsc({"--script", path});
    EXPECT_EQ(run.out, "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(ScriptGlobals, noModuleLoading) {
    ScriptFolder folder;
    // The module exists and is readable, so a refusal cannot come from a missing file, and its own
    // print would show up if it ran. The script handles the rejected promise, which is why the
    // status stays 0.
    const auto module = folder.write("module.js", "print('module ran');");
    const auto path = folder.write(
        "s.js", "import('" + module + "').then(() => print('loaded'), () => print('refused'));");
    const auto run = runJsc({"--script", path});
    EXPECT_EQ(run.out, "refused\n");
    EXPECT_EQ(run.status, 0);
}

} // namespace
