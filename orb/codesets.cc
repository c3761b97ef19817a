/*
 * Decodes the hex digits of a stringified IOR and walks its profiles and their components down to
 * the code set lists, comparing each list's count with the bytes left. The first list that claims
 * too much ends the walk with true. Data that runs out throws Short, which ends either one profile
 * or the whole walk and does not leave claimsMissingCodeSets().
 */
#include "orb/codesets.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace tessarin::orb {
namespace {

// The first two are profile tags, the third a component tag, so the two equal values do not clash.
constexpr std::uint32_t kInternetIop = 0;
constexpr std::uint32_t kMultipleComponents = 1;
constexpr std::uint32_t kCodeSets = 1;

struct Short : std::runtime_error {
    Short() : std::runtime_error("short CDR data") {}
};

struct Octets {
    const std::uint8_t *data;
    std::size_t size;
};

// Reads one CDR encapsulation in place: byte order first, alignment from
// its start. Not omniORB's decoders: on malformed input their string reads
// leak what they allocated, and this reader only needs counts and lengths.
class Encapsulation {
public:
    // Reading the flag leaves pos_ at 1, so alignment counts it; an empty encapsulation throws
    // here.
    explicit Encapsulation(Octets bytes) : bytes_(bytes) { little_ = octet() & 1; }
    std::uint8_t octet()
    {
        need(1);
        return bytes_.data[pos_++];
    }
    std::uint32_t ulong()
    {
        // Rounds up to a multiple of 4: from 1 to 4, while 8 stays. This may pass the end, which
        // need() then catches.
        pos_ = (pos_ + 3) & ~std::size_t{3};
        need(4);
        const std::uint8_t *b = bytes_.data + pos_;
        pos_ += 4;
        return little_ ? b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24
                       : std::uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3];
    }
    void skip(std::size_t n, std::size_t align = 1)
    {
        pos_ = (pos_ + align - 1) / align * align;
        need(n);
        pos_ += n;
    }
    Octets octets()
    {
        const std::uint32_t n = ulong();
        need(n);
        const Octets out{bytes_.data + pos_, n};
        pos_ += n;
        return out;
    }
    // Alignment can move pos_ beyond the data, e.g. to 8 of 5 bytes, where a bare subtraction
    // would wrap to a huge number.
    std::size_t remaining() const { return pos_ < bytes_.size ? bytes_.size - pos_ : 0; }

private:
    void need(std::size_t n) const
    {
        if (n > remaining())
            throw Short();
    }
    Octets bytes_;
    std::size_t pos_ = 0;
    bool little_ = false;
};

// Hex digit values, 0xff for anything else.
struct HexDigits {
    std::uint8_t value[256];
    constexpr HexDigits() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = 0xff;
        for (int d = 0; d < 10; ++d)
            value['0' + d] = static_cast<std::uint8_t>(d);
        for (int d = 0; d < 6; ++d) {
            value['a' + d] = static_cast<std::uint8_t>(10 + d);
            value['A' + d] = static_cast<std::uint8_t>(10 + d);
        }
    }
};
constexpr HexDigits kHex;

// A code set list: its native code set, then the count and the entries.
bool listClaimsMore(Encapsulation &e)
{
    e.ulong();
    const std::uint32_t count = e.ulong();
    // Dividing avoids the 32-bit wrap of 4 * count. With 12 bytes left, a count of 3 passes and 4
    // is too many.
    if (count > e.remaining() / 4)
        return true;
    e.skip(4 * std::size_t{count}, 4);
    return false;
}

bool componentsClaimMore(Encapsulation &e)
{
    const std::uint32_t count = e.ulong();
    // A huge count cannot keep this loop running: each pass consumes at least 8 bytes or throws.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t tag = e.ulong();
        const Octets data = e.octets();
        if (tag != kCodeSets)
            continue;
        // A nested encapsulation has its own byte order and alignment. The second list is found
        // only because the first call skips its entries.
        Encapsulation sets(data);
        // Code sets for char data, then for wchar data.
        if (listClaimsMore(sets) || listClaimsMore(sets))
            return true;
    }
    return false;
}

bool profileClaimsMore(std::uint32_t tag, Octets data)
{
    Encapsulation e(data);
    if (tag == kMultipleComponents)
        return componentsClaimMore(e);
    if (tag != kInternetIop)
        return false;
    e.octet(); // version
    const std::uint8_t minor = e.octet();
    e.octets();   // host
    e.skip(2, 2); // port
    e.octets();   // object key
    // IIOP 1.0 profiles end at the object key and have no components.
    return minor >= 1 && componentsClaimMore(e);
}

} // namespace

bool claimsMissingCodeSets(const char *text)
{
    const std::size_t length = std::strlen(text);
    if (length < 4 || text[3] != ':')
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if ((text[i] & ~0x20) != "IOR"[i])
            return false;
    // An odd last digit is dropped: 9 digits give 4 bytes.
    std::vector<std::uint8_t> bytes((length - 4) / 2);
    const auto *hex = reinterpret_cast<const unsigned char *>(text + 4);
    for (std::uint8_t &byte : bytes) {
        const std::uint8_t high = kHex.value[*hex++];
        const std::uint8_t low = kHex.value[*hex++];
        // Valid digits combine to at most 0x0f, so 0xff means that at least one was invalid.
        if ((high | low) == 0xff)
            return false;
        byte = static_cast<std::uint8_t>(high << 4 | low);
    }
    try {
        Encapsulation e(Octets{bytes.data(), bytes.size()});
        e.octets(); // type id
        const std::uint32_t profiles = e.ulong();
        for (std::uint32_t i = 0; i < profiles; ++i) {
            const std::uint32_t tag = e.ulong();
            const Octets data = e.octets();
            // `e` is already past this profile, so short data inside it costs only this one; a
            // short read outside this try loses the next profile's start.
            try {
                if (profileClaimsMore(tag, data))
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
