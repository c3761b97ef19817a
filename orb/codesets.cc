/*
 * Decodes the hex digits of an IOR and walks the bytes as nested CDR encapsulations: the IOR
 * itself, its profiles, their tagged components and the code set lists inside. Every level is
 * copied into an Encapsulation of its own, since byte order and alignment start afresh there. A
 * count of conversion code sets is compared with the bytes present before the cursor moves over
 * the entries. Data that ends early throws Short, which abandons a profile or the whole walk and
 * does not count as a claim.
 */
#include "orb/codesets.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tessarin::orb {
namespace {

constexpr std::uint32_t kInternetIop = 0;
constexpr std::uint32_t kMultipleComponents = 1;
constexpr std::uint32_t kCodeSets = 1;

struct Short : std::runtime_error {
    Short() : std::runtime_error("short CDR data") {}
};

// Reads one CDR encapsulation: byte order first, alignment from its start.
// Not omniORB's decoders: on malformed input their string reads leak what
// they allocated, and this reader only needs counts and lengths.
class Encapsulation {
public:
    // The first octet's low bit selects little endian for every later ulong(). An empty string
    // throws Short from here, so construction belongs inside the caller's try.
    explicit Encapsulation(std::string bytes) : bytes_(std::move(bytes)) { little_ = octet() & 1; }
    std::uint8_t octet()
    {
        need(1);
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }
    std::uint32_t ulong()
    {
        // Rounds up to a multiple of 4 from the encapsulation's start: after the byte order octet,
        // pos_ goes from 1 to 4. This may step past the end, which remaining() reports as 0 bytes,
        // not as a wrapped difference.
        pos_ = (pos_ + 3) & ~std::size_t{3};
        need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t{static_cast<std::uint8_t>(bytes_[pos_ + i])}
                 << (little_ ? 8 * i : 8 * (3 - i));
        pos_ += 4;
        return v;
    }
    void skip(std::size_t n, std::size_t align = 1)
    {
        pos_ = (pos_ + align - 1) / align * align;
        need(n);
        pos_ += n;
    }
    std::string octets()
    {
        const std::uint32_t n = ulong();
        need(n);
        std::string out = bytes_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    std::size_t remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }

private:
    void need(std::size_t n) const
    {
        if (n > remaining())
            throw Short();
    }
    std::string bytes_;
    std::size_t pos_ = 0;
    bool little_ = false;
};

// A code set list: its native code set, then the count and the entries.
bool listClaimsMore(Encapsulation &e)
{
    e.ulong();
    const std::uint32_t count = e.ulong();
    // Dividing avoids overflow in 4 * count. With 12 bytes left, 3 entries fit and a count of 4 is
    // a false claim.
    if (count > e.remaining() / 4)
        return true;
    // Leaves the cursor at the next list, which the second call in componentsClaimMore reads.
    e.skip(4 * std::size_t{count}, 4);
    return false;
}

bool componentsClaimMore(Encapsulation &e)
{
    const std::uint32_t count = e.ulong();
    // A huge count cannot keep this loop running: each round consumes at least 8 bytes, a tag and
    // a length, or throws Short.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t tag = e.ulong();
        std::string data = e.octets();
        if (tag != kCodeSets)
            continue;
        Encapsulation sets(std::move(data));
        // Code sets for char data, then for wchar data.
        if (listClaimsMore(sets) || listClaimsMore(sets))
            return true;
    }
    return false;
}

bool profileClaimsMore(std::uint32_t tag, std::string data)
{
    Encapsulation e(std::move(data));
    if (tag == kMultipleComponents)
        return componentsClaimMore(e);
    if (tag != kInternetIop)
        return false;
    e.octet(); // version
    const std::uint8_t minor = e.octet();
    e.octets();   // host
    e.skip(2, 2); // port
    e.octets();   // object key
    // A profile with minor version 0 ends after the object key, so components are looked for from
    // minor 1 on.
    return minor >= 1 && componentsClaimMore(e);
}

} // namespace

bool claimsMissingCodeSets(const char *text)
{
    const std::string ior(text);
    if (ior.size() < 4 || ior[3] != ':')
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(ior[i])) != "IOR"[i])
            return false;
    std::string bytes;
    for (std::size_t i = 4; i + 1 < ior.size(); i += 2) {
        // Checked first because std::stoi would throw on "zz" and accept " 1" or "+1".
        if (!std::isxdigit(static_cast<unsigned char>(ior[i])) ||
            !std::isxdigit(static_cast<unsigned char>(ior[i + 1])))
            return false;
        bytes += static_cast<char>(std::stoi(ior.substr(i, 2), nullptr, 16));
    }
    try {
        Encapsulation e(std::move(bytes));
        e.octets(); // type id
        const std::uint32_t profiles = e.ulong();
        for (std::uint32_t i = 0; i < profiles; ++i) {
            const std::uint32_t tag = e.ulong();
            // The profile's bytes are taken out whole, so e already stands at the next profile if
            // this one turns out short.
            std::string data = e.octets();
            try {
                if (profileClaimsMore(tag, std::move(data)))
                    return true;
            } catch (const Short &) {
                // omniORB may still take the other profiles.
            }
        }
    } catch (const Short &) {
    }
    return false;
}

} // namespace tessarin::orb
