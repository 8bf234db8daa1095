#include "FakeEngineBundle.h"

#include "FixturePaths.h"

#include <fstream>
#include <stdexcept>

namespace orvane::fixtures {
namespace {

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

std::filesystem::path fakeEngineDir(const std::filesystem::path& folder) {
    return folder / "Resources/engine";
}

void writeFakeEngineBundle(const std::filesystem::path& folder, const std::string& identifier) {
    namespace fs = std::filesystem;
    const fs::path engine = fakeEngineDir(folder);
    fs::create_directories(engine / "python/bin");
    fs::create_symlink(pythonInterpreter(), engine / "python/bin/python3");
    const fs::path fake = fixturesDir() / "fake_engine.py";
    fs::create_symlink(fake, engine / "resolverd.py");
    fs::create_symlink(fake, engine / "update_engine.py");
    writeText(engine / "orvane-jsc", {});
    fs::permissions(engine / "orvane-jsc", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(folder / "libexec");
    fs::create_symlink(builtScanHelper(), folder / "libexec/orvane-pagescan");
    writeText(folder / "Info.json",
              nlohmann::ordered_json{
                  {"identifier", identifier}, {"name", "Orvane"}, {"shortVersion", "0.1.0"}}
                  .dump());
}

void writeFakeEngineCatalogue(const std::filesystem::path& folder, const std::string& json) {
    writeText(fakeEngineDir(folder) / "catalogue.json", json);
}

void writeFakeEngineCatalogue(const std::filesystem::path& folder,
                              const nlohmann::ordered_json& catalogue) {
    writeFakeEngineCatalogue(folder, catalogue.dump());
}

} // namespace orvane::fixtures
