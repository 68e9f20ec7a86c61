/*
 * Converts between the meter protocol's character forms and numbers: meter addresses,
 * memory-access counts, hex and decimal digit runs, and operator-typed reals. It also rounds reals
 * to integers, halves to even, and builds the message that refuses fixed-address commands on a
 * shared bus. Each function is independent and keeps no state.
 */
#include "link/Protocol.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace meterlink {

AddressForms addressForms(long n) {
    // The command character is a base-32 digit, so 20 gives 20+55 = 'K'. The shown form takes the
    // low four bits plus a trailing "." from 16 on, so 20 gives "4.". 33 reduces to 1.
    const int a = static_cast<int>(n & 31);
    AddressForms f;
    f.number = static_cast<std::int16_t>(a);
    f.command = std::string(1, static_cast<char>(a <= 9 ? a + 48 : a + 55));
    const int low = a & 15;
    f.shown = std::string(1, static_cast<char>(low <= 9 ? low + 48 : low + 55));
    if (a >= 16) f.shown += '.';
    return f;
}

char countChar(int count) {
    return static_cast<char>(count <= 9 ? count + 48 : count + 55);
}

int countFromChar(char c) {
    // This inverts countChar and the address command digit: 'K' is 75-48 = 27, less 7 is 20.
    int v = static_cast<unsigned char>(c) - 48;
    if (v > 9) v -= 7;
    return v;
}

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

long hexValue(std::string_view text) {
    long v = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0) break;
        // Stops before v*16 could pass the largest long, keeping the value read so far.
        if (v > (std::numeric_limits<long>::max() >> 4)) break; // no overflow on long runs
        v = v * 16 + d;
    }
    return v;
}

long leadingDecimal(std::string_view text) {
    long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // The bound keeps v*10+9 within long, so no digit can overflow it.
        if (v > std::numeric_limits<long>::max() / 10 - 9) break;
        v = v * 10 + (c - '0');
    }
    return v;
}

long roundHalfEven(double x) {
    if (std::isnan(x)) return 0;
    const double limit = static_cast<double>(std::numeric_limits<long>::max());
    // Out-of-range and infinite values clamp to the long limits instead of making an undefined
    // cast.
    if (x >= limit) return std::numeric_limits<long>::max();
    if (x <= -limit) return std::numeric_limits<long>::min();
    return static_cast<long>(std::nearbyint(x)); // default rounding mode: halves to even
}

std::int16_t toInt16(double x) {
    const long v = roundHalfEven(x);
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<std::int16_t>(v);
}

double numericValue(std::string_view text) {
    // Blanks are dropped everywhere, so " - 3 . 5" reads as -3.5.
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t') s += c;
    size_t i = 0;
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
    bool digits = false, point = false;
    while (i < s.size()) {
        const char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
            num += c;
        } else if (c == '.' && !point) {
            point = true;
            num += c;
        } else {
            break;
        }
        ++i;
    }
    if (!digits) return 0.0;
    // A D exponent is rewritten as e for strtod, so "1.5D3" gives 1500.
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        size_t j = i + 1;
        std::string ex = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ex += s[j++];
        bool expDigits = false;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            ex += s[j++];
            expDigits = true;
        }
        // An exponent letter without digits is ignored: "12E" gives 12.
        if (expDigits) num += ex;
    }
    const double v = std::strtod(num.c_str(), nullptr);
    // An overflowing exponent such as "1e999" gives 0, not infinity.
    return std::isfinite(v) ? v : 0.0;
}

bool isHex(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (!std::isxdigit(c)) return false;
    return true;
}

std::string hex2(unsigned v) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

std::string characterText(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7F) return std::string("the character \"") + c + "\"";
    return "the character of code " + hex2(code) + " hex";
}

std::string imageAddressConflict(bool multiDrop, const std::string& meterAddr) {
    if (!multiDrop || meterAddr == "1") return "";
    // The address as the operator knows it (one hex digit, "." from 16 on).
    std::string shown = meterAddr;
    if (meterAddr.size() == 1) {
        const int n = countFromChar(meterAddr[0]);
        // Only a character that maps back to itself is reshown, so "K" shows as "4.". Anything
        // else is shown as given.
        if (n >= 0 && n <= 31 && addressForms(n).command == meterAddr)
            shown = addressForms(n).shown;
    }
    return "This command always goes to address 1: on this RS-485 bus it would reach the meter "
           "at address 1, not the connected meter at address " +
           shown + ".\n\nNothing was sent.";
}

} // namespace meterlink
