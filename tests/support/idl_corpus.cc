/*
 * Collects the .idl files of the omniORB folder and its COS subfolder, and runs omniidl with both
 * folders on its include path to judge a file by exit status. Subfolders are not searched any
 * deeper.
 */
#include "idl_corpus.h"

#include <algorithm>
#include <filesystem>

#include "process.h"

namespace tessarin::test {

const char kOmniorbIdlDir[] = "/usr/share/idl/omniORB";

namespace {

std::vector<std::string> idlFilesIn(const std::string &dir)
{
    std::vector<std::string> files;
    std::error_code error;
    // With the error code argument, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto &entry : std::filesystem::directory_iterator(dir, error))
        if (entry.is_regular_file() && entry.path().extension() == ".idl")
            files.push_back(entry.path().string());
    // Directory iteration has no defined order, so sorting keeps the list the same between runs.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::vector<std::string> omniorbIdlFiles()
{
    const std::string base = kOmniorbIdlDir;
    std::vector<std::string> files = idlFilesIn(base);
    std::vector<std::string> cos = idlFilesIn(base + "/COS");
    files.insert(files.end(), cos.begin(), cos.end());
    return files;
}

std::vector<std::string> omniorbIdlIncludes()
{
    const std::string base = kOmniorbIdlDir;
    return {"-I", base, "-I", base + "/COS"};
}

bool omniidlAccepts(const std::string &file)
{
    const std::string base = kOmniorbIdlDir;
    return runProgram({"omniidl", "-I" + base, "-I" + base + "/COS", file}).exitCode == 0;
}

} // namespace tessarin::test
