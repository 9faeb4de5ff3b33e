#pragma once
// IPv4 address and range texts: the one reader and writer of dotted-quad addresses and of
// CIDR ranges, for every place that takes an address from an operator, a file, a setting,
// a command line or a variable value.
//
// An address is exactly four decimal fields of one to three ASCII digits, each 0..255,
// separated by single dots. A leading zero is read as decimal ("010" is 10), as the IP
// address control reads its fields; signs, hexadecimal, octal, fewer or more fields and
// blanks inside the text are refused. Blanks around the whole text are ignored.
// A range is an address, "/" and a prefix length of one or two digits, 0..32.
// Texts are always written without leading zeros ("%d.%d.%d.%d").

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>

// Address in host order: field 1 in the high byte.
std::optional<uint32_t> ParseIpv4(QStringView text);
inline bool IsIpv4(QStringView text) {
    return ParseIpv4(text).has_value();
}
QString FormatIpv4(uint32_t address);
QString FormatIpv4(const std::array<uint8_t, 4>& fields);
std::array<uint8_t, 4> Ipv4Fields(uint32_t address);
// The canonical text of an address text, or an empty text when it is not one.
QString NormalizedIpv4(QStringView text);

struct TIpv4Range {
    uint32_t Address = 0; // as written; its host bits may be set
    int Prefix = 32;

    uint32_t Mask() const { return Prefix == 0 ? 0u : ~uint32_t(0) << (32 - Prefix); }
    uint32_t Network() const { return Address & Mask(); }
    uint32_t Broadcast() const { return Network() | ~Mask(); }
};

// "a.b.c.d/n" by the rules above; a text without "/" is not a range.
std::optional<TIpv4Range> ParseIpv4Range(QStringView text);
