/*
 * Gets repository description text from command words or a setting, and serves it inside the ORB
 * of the calling program. splitWords and parseIdlArguments produce the options, and
 * loadDescription either reads a ready description or runs the IDL compiler. EmbeddedRepository
 * parses that text, sets up a POA with its servants and only then lets requests in; its destructor
 * drops the references and destroys the POA before the servants go.
 */
#include "ird/embedded.h"

#include "ird/servants.h"
#include "ird/service.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace tessarin::ird {

namespace {

const char kDescriptionHeader[] = "tessarin-ird ";

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw IdlError(path + ": cannot be read\n");
    std::ostringstream text;
    // An empty file sets the fail state of text, not of in, and yields an empty string rather than
    // an error.
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Quotes may open in the middle of a word: -I"my dir" gives the single word -Imy dir. There is no
// escape character, and a quote left open runs to the end of the text.
std::vector<std::string> splitWords(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            // Tracked apart from the word's length so that an empty pair of quotes still yields an
            // empty word.
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord)
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

IdlOptions parseIdlArguments(const std::vector<std::string> &words, IdlOptions base)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        // Takes the rest of the word, or else the next word, advancing i so the loop does not read
        // it again. "-Iinc" uses one word, "-I" "inc" two.
        auto value = [&](const char *flag) -> std::string {
            if (word.size() > 2)
                return word.substr(2);
            if (i + 1 >= words.size())
                throw UsageError(std::string(flag) + " needs a value");
            return words[++i];
        };
        if (word.rfind("-I", 0) == 0)
            base.includes.push_back(value("-I"));
        else if (word.rfind("-D", 0) == 0)
            base.defines.push_back(value("-D"));
        else if (!word.empty() && word[0] == '-')
            throw UsageError("unknown option " + word);
        else
            base.files.push_back(word);
    }
    // Files already in base count, so words with options alone are enough when base names a file.
    if (base.files.empty())
        throw UsageError("no IDL files given");
    return base;
}

bool isDescriptionFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The array size includes the terminating NUL, so one is subtracted and 13 bytes are compared.
    // A file that is shorter or cannot be opened fails the read and gives false.
    char head[sizeof kDescriptionHeader - 1] = {};
    return in.read(head, sizeof head) && std::string(head, sizeof head) == kDescriptionHeader;
}

std::string loadDescription(const IdlOptions &idl)
{
    // With any include or define set, even a lone description file goes to the IDL compiler.
    if (idl.files.size() == 1 && idl.includes.empty() && idl.defines.empty() &&
        isDescriptionFile(idl.files.front()))
        return readFile(idl.files.front());
    return compileIdl(idl);
}

void writeDescription(const std::string &path, const std::string &description)
{
    std::string temp = path + ".tmp";
    {
        // The enclosing block closes the stream before the rename, so buffered text reaches the
        // temporary file first.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << description;
        if (!out)
            throw std::runtime_error("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw std::runtime_error("cannot rename " + temp + " to " + path);
    }
}

namespace {

// Destroys the policies made so far when the POA is made, or when making
// it or one of them failed.
struct PoliciesDestroyed {
    CORBA::PolicyList &policies;
    ~PoliciesDestroyed()
    {
        for (CORBA::ULong i = 0; i < policies.length(); ++i) {
            try {
                // The list starts as five nil references. If creating the third policy throws, the
                // last three are still nil and are skipped.
                if (!CORBA::is_nil(policies[i]))
                    policies[i]->destroy();
            } catch (const CORBA::Exception &) {
                // the ORB is going down; the references are released anyway
            }
        }
    }
};

} // namespace

PortableServer::POA_var createDefinitionsPoa(PortableServer::POA_ptr parent, const char *name,
                                             PortableServer::POAManager_ptr manager)
{
    CORBA::PolicyList policies;
    policies.length(5);
    // Declared after policies, so it is destroyed first, while the list still exists.
    PoliciesDestroyed destroyed{policies};
    policies[0] = parent->create_id_assignment_policy(PortableServer::USER_ID);
    // RETAIN with USE_SERVANT_MANAGER makes the POA expect a servant activator, not a locator.
    policies[1] = parent->create_servant_retention_policy(PortableServer::RETAIN);
    policies[2] = parent->create_request_processing_policy(PortableServer::USE_SERVANT_MANAGER);
    policies[3] = parent->create_lifespan_policy(PortableServer::PERSISTENT);
    policies[4] = parent->create_id_uniqueness_policy(PortableServer::UNIQUE_ID);
    return parent->create_POA(name, manager, policies);
}

// Parsing comes first, so a malformed description throws before a POA has been created.
EmbeddedRepository::EmbeddedRepository(CORBA::ORB_ptr orb, const std::string &description)
{
    // Loaded once: the first load's generation is all anonymous ids carry.
    std::shared_ptr<const Contents> contents = Contents::parse(description, orb, 1);
    CORBA::Object_var obj = orb->resolve_initial_references("RootPOA");
    PortableServer::POA_var root = PortableServer::POA::_narrow(obj);
    // A manager of its own: the program's root POA may never be activated.
    // Active servants that keep their definitions: once a definition's
    // servant is in the object map, omniORB calls it directly, with no
    // servant manager on the way.
    poa_ = createDefinitionsPoa(root, "tessarin-embedded-repository",
                                PortableServer::POAManager::_nil());
    service_ = std::make_unique<Service>(orb, poa_);
    service_->replace(std::move(contents));
    service_->pin();
    repository_ = std::make_unique<RepositoryServant>(*service_);
    activator_ = std::make_unique<DefinitionActivator>(*service_);
    poa_->set_servant_manager(activator_.get());
    PortableServer::ObjectId_var id = PortableServer::string_to_ObjectId(kRepositoryObjectId);
    // Activated by hand under its fixed id, so the activator is not asked for the repository
    // itself. id_to_reference needs this done first, as it looks the id up among the active
    // objects.
    poa_->activate_object_with_id(id, repository_.get());
    obj = poa_->id_to_reference(id);
    reference_ = CORBA::Repository::_narrow(obj);
    service_->setRepository(reference_);
    PortableServer::POAManager_var manager = poa_->the_POAManager();
    // A new manager holds requests until it is activated. This comes last, so none is dispatched
    // before the service has its contents and repository reference.
    manager->activate();
}

EmbeddedRepository::~EmbeddedRepository()
{
    // The POA goes first: it etherealizes the servants the activator made.
    reference_ = CORBA::Repository::_nil();
    service_->releaseReferences();
    try {
        // The arguments ask for etherealization and for waiting until it is complete, because the
        // activator and servants are members that are destroyed right after this body.
        poa_->destroy(true, true);
    } catch (const CORBA::Exception &) {
        // the ORB has destroyed its POAs already
    }
    poa_ = PortableServer::POA::_nil();
}

} // namespace tessarin::ird
