// Replays kept inputs through a fuzz target without libFuzzer: every regular
// file of the folders (or the files) named on the command line goes once
// through LLVMFuzzerTestOneInput, in name order. A target that crashes or
// aborts fails the run like any other test; a run that finds no input at all
// fails too, so a corpus that moved away is noticed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The regular files a command-line argument names: itself, or what its folder
// holds (not its subfolders). A missing folder holds nothing: a target need
// not have regressions yet.
std::vector<fs::path> inputsOf(const fs::path& argument) {
    std::error_code error;
    if (fs::is_regular_file(argument, error))
        return {argument};
    std::vector<fs::path> files;
    if (!fs::is_directory(argument, error))
        return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(argument, error))
        if (entry.is_regular_file(error))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool readWhole(const fs::path& file, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    std::size_t replayed = 0;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& file : inputsOf(argv[i])) {
            std::vector<std::uint8_t> bytes;
            if (!readWhole(file, bytes)) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            // Printed first, so the input that brings the target down is named.
            std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no inputs found in the folders given\n");
        return 1;
    }
    std::fprintf(stderr, "%zu inputs replayed\n", replayed);
    return 0;
}
