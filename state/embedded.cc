// The process's embedded repository: loaded on the first use from
// tessarin.EmbeddedRepository and served from the module's ORB.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "framework/zppexception.h"
#include "ird/embedded.h"
#include "state/globals.h"

namespace {

struct Embedded {
    std::mutex mutex;
    bool tried = false;
    // Kept for the life of the process, as the module's ORB is.
    tessarin::ird::EmbeddedRepository *repository = nullptr;
    std::string failure;
    bool reported = false;
};

Embedded &embedded()
{
    static auto *state = new Embedded();
    return *state;
}

// The omniidl back end, found relative to this library so that a build
// folder or an installation can move: "ird" beside it (an installation),
// else share/tessarin/ird beside its folder (a build folder's lib/).
std::string backendBesideLibrary()
{
    std::string folder = ".";
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&backendBesideLibrary), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        if (std::size_t slash = path.rfind('/'); slash != std::string::npos)
            folder = path.substr(0, slash);
    }
    const std::string installed = folder + "/ird";
    if (access((installed + "/tessarin_ird.py").c_str(), R_OK) == 0)
        return installed;
    return folder + "/../share/tessarin/ird";
}

tessarin::ird::IdlOptions baseOptions()
{
    tessarin::ird::IdlOptions options;
    const char *backend = std::getenv("TESSARIN_IRD_BACKEND");
    options.backendDir = backend && *backend ? backend : backendBesideLibrary();
    if (const char *omniidl = std::getenv("TESSARIN_OMNIIDL"); omniidl && *omniidl)
        options.omniidl = omniidl;
    return options;
}

// omniidl's messages on one line.
std::string oneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

void load(Embedded &state, CORBA::ORB_ptr orb, const char *setting)
{
    try {
        auto options =
            tessarin::ird::parseIdlArguments(tessarin::ird::splitWords(setting), baseOptions());
        std::string description = tessarin::ird::loadDescription(options);
        state.repository = new tessarin::ird::EmbeddedRepository(orb, description);
    } catch (const std::exception &e) {
        state.failure = oneLine(e.what());
    } catch (const CORBA::Exception &e) {
        state.failure = e._name();
    }
}

} // namespace

const char *embeddedRepositorySetting()
{
    const char *value = settingString("tessarin.EmbeddedRepository");
    return value && *value ? value : nullptr;
}

CORBA::Repository_ptr embeddedRepository(CORBA::ORB_ptr orb, const char *setting)
{
    Embedded &state = embedded();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.tried) {
        state.tried = true;
        load(state, orb, setting);
    }
    if (state.repository)
        return CORBA::Repository::_duplicate(state.repository->reference());
    // What went wrong is said once; later uses find no repository, as
    // without one.
    if (!state.reported) {
        state.reported = true;
        throw ZppError("No interface repository available: tessarin.EmbeddedRepository: " +
                           state.failure,
                       __FILE__, __LINE__);
    }
    throw ZppError("No interface repository available", __FILE__, __LINE__);
}
