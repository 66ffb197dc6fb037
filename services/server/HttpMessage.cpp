/*
 * Parses one HTTP/1.x request out of a byte buffer and builds the text of responses, with helpers
 * for percent-encoding, form data and HTML. ParseRequest first finds the end of the head and
 * checks its line ends and size, then has the request line and the header lines parsed, and last
 * uses Content-Length to cut out the body. The parsing helpers return an empty optional to go on
 * or a refusal that is passed straight to the caller. Nothing is remembered between calls, so a
 * caller waiting for more bytes passes the buffer from its start again.
 */
#include "services/server/HttpMessage.h"

#include <algorithm>

namespace tavorin::server {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

ParseOutcome Refuse(int status, std::string reason) {
    ParseOutcome outcome;
    outcome.kind = ParseOutcome::Kind::Refused;
    outcome.status = status;
    outcome.reason = std::move(reason);
    return outcome;
}

// Accepts the characters HTTP allows in a field name. A blank isn't among them, so "Host : a" is
// refused instead of being read as Host.
bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Visible characters, blanks and tabs, and bytes of UTF-8 text; no other control characters.
bool IsFieldValueChar(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7f); }

// Changes ASCII capitals only, whatever the locale. Header names are stored in this form, which
// lets lookups compare them exactly.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value 0 to 15 of a hex digit in either case, or -1 for another character, so callers must
// test the sign before using it.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A line feed must follow a carriage return and nothing else: bare line ends are refused
// rather than guessed at, so no two parsers can read the same bytes differently.
bool HasBareLineEnd(std::string_view head) {
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) return true;
        // A carriage return as the last byte passes, because its line feed may still be on the
        // way.
        if (head[i] == '\r' && i + 1 < head.size() && head[i + 1] != '\n') return true;
    }
    return false;
}

std::optional<ParseOutcome> ParseRequestLine(std::string_view line, HttpRequest& request) {
    const std::size_t first = line.find(' ');
    // When there is no first space, second becomes npos too, so the one test below covers both.
    // Exactly two spaces are accepted: "GET /a b HTTP/1.1" has three and is refused.
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
        return Refuse(400, "the request line is not: method, target, version");
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (method.empty() || method.size() > 16 ||
        !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return Refuse(400, "the method is not a word in capitals");
    }
    if (target.empty() || target.front() != '/') return Refuse(400, "the target is not a path");
    for (const char c : target) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '#') return Refuse(400, "the target holds a character it may not");
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // A well-formed but unsupported version such as "HTTP/2.0" gets 505, while "http/1.1" or a
        // misspelt word gets 400.
        const bool looksLikeVersion = version.size() == 8 && version.substr(0, 5) == "HTTP/" &&
                                      HexValue(version[5]) >= 0 && version[6] == '.' && HexValue(version[7]) >= 0;
        return Refuse(looksLikeVersion ? 505 : 400, "the version is not HTTP/1.1 or HTTP/1.0");
    }
    request.method = method;
    request.target = target;
    request.version = version;
    // The target "/a?b=1" gives the path "/a" and the query "b=1". Without a question mark the
    // path is the whole target and the query is empty. Neither is percent-decoded here.
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    request.query = question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    return std::nullopt;
}

std::optional<ParseOutcome> ParseHeaderLines(std::string_view block, const HttpLimits& limits, HttpRequest& request) {
    while (!block.empty()) {
        const std::size_t end = block.find(kLineEnd);
        // The last line has no line end of its own, as ParseRequest leaves it off. Then end is
        // npos, the line is the whole rest, and the block becomes empty, which ends the loop.
        const std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view{} : block.substr(end + kLineEnd.size());
        // Tested before the line is added, so exactly maxHeaders fields are accepted and the next
        // one is refused.
        if (request.headers.size() == limits.maxHeaders) return Refuse(431, "too many header fields");
        // Reading front() needs a line that isn't empty. ParseRequest ensures this by ending the
        // block before the first empty line.
        if (line.front() == ' ' || line.front() == '\t') return Refuse(400, "a folded header line");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return Refuse(400, "a header line without a name");
        const std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); })) {
            return Refuse(400, "a header name holds a character it may not");
        }
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        if (!std::all_of(value.begin(), value.end(), [](char c) { return IsFieldValueChar(static_cast<unsigned char>(c)); })) {
            return Refuse(400, "a header value holds a control character");
        }
        request.headers.emplace_back(Lower(name), std::string(value));
    }
    return std::nullopt;
}

std::size_t CountHeader(const HttpRequest& request, std::string_view name) {
    return static_cast<std::size_t>(std::count_if(request.headers.begin(), request.headers.end(),
                                                  [name](const auto& header) { return header.first == name; }));
}

// The body's length from Content-Length: absent without the header, -1 when it is malformed.
long long ContentLength(const HttpRequest& request) {
    const auto value = request.Header("content-length");
    // A request without the field has no body, so it gets the same 0 as an explicit
    // "Content-Length: 0".
    if (!value) return 0;
    // Eighteen digits reach at most 999999999999999999, which fits a long long, so the sum below
    // can't overflow. Signs, blanks inside and commas fail the digit test.
    if (value->empty() || value->size() > 18) return -1;
    long long length = 0;
    for (const char c : *value) {
        if (c < '0' || c > '9') return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

}  // namespace

// Stored names are in lower case and compared exactly, so a name passed with capitals is never
// found. For a repeated field the first value is returned, which is why ParseRequest counts the
// fields that must be single.
std::optional<std::string> HttpRequest::Header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) return value;
    }
    return std::nullopt;
}

ParseOutcome ParseRequest(std::string_view bytes, const HttpLimits& limits) {
    const std::size_t lineEnd = bytes.find(kLineEnd);
    if (lineEnd == std::string_view::npos) {
        if (HasBareLineEnd(bytes)) return Refuse(400, "a line ends without a carriage return");
        // With no line end found, the last byte may be its carriage return. With a limit of 100,
        // 101 bytes can still become a valid line, but 102 can't.
        if (bytes.size() > limits.maxRequestLine + 1) return Refuse(414, "the request line is too long");
        return {};
    }
    if (lineEnd > limits.maxRequestLine) return Refuse(414, "the request line is too long");

    // The header block ends at the first empty line; it may be empty itself.
    const std::size_t headersStart = lineEnd + kLineEnd.size();
    std::size_t headEnd = std::string_view::npos;
    if (bytes.substr(headersStart, 2) == kLineEnd) {
        headEnd = headersStart;
    } else {
        // headEnd is where the empty line starts. For "GET / HTTP/1.1", "Host: a" and an empty
        // line, lineEnd is 14, headersStart 16, blank 23 and headEnd 25; the block is then the 7
        // bytes from 16, and the body starts at 27.
        const std::size_t blank = bytes.find("\r\n\r\n", lineEnd);
        if (blank != std::string_view::npos) headEnd = blank + kLineEnd.size();
    }
    // Once the head is complete the check stops at its end, since a body may hold line feeds of
    // its own. Until then it covers what has arrived, so a bad line end is refused without waiting
    // for more.
    const std::string_view seen = bytes.substr(0, headEnd == std::string_view::npos ? bytes.size() : headEnd);
    if (HasBareLineEnd(seen)) return Refuse(400, "a line ends without a carriage return");
    if (headEnd == std::string_view::npos) {
        // The two extra bytes leave room for the empty line, part of which may have arrived after
        // a block that is exactly at the limit.
        if (bytes.size() - headersStart > limits.maxHeaderBytes + 2) return Refuse(431, "the header fields are too long");
        return {};
    }
    if (headEnd - headersStart > limits.maxHeaderBytes) return Refuse(431, "the header fields are too long");

    ParseOutcome outcome;
    HttpRequest& request = outcome.request;
    if (auto refused = ParseRequestLine(bytes.substr(0, lineEnd), request)) return *refused;
    // Drops the line end of the last header line. With no header lines the block is empty, and
    // subtracting 2 from a zero length would wrap around.
    const std::string_view block = bytes.substr(headersStart, headEnd == headersStart ? 0 : headEnd - headersStart - 2);
    if (auto refused = ParseHeaderLines(block, limits, request)) return *refused;

    if (request.version == "HTTP/1.1" && CountHeader(request, "host") != 1) {
        return Refuse(400, "an HTTP/1.1 request needs exactly one Host field");
    }
    // Reached with a count other than one only for HTTP/1.0, where the field may be missing.
    if (CountHeader(request, "host") > 1) return Refuse(400, "more than one Host field");
    // The body is measured by Content-Length alone, so a request whose body is framed in another
    // way can't be read and is refused.
    if (CountHeader(request, "transfer-encoding") != 0) return Refuse(501, "transfer codings are not supported");
    if (CountHeader(request, "content-length") > 1) return Refuse(400, "more than one Content-Length field");
    const long long length = ContentLength(request);
    if (length < 0) return Refuse(400, "the Content-Length is not a number");
    // The negative case is gone by now, so the cast keeps the value. Refusing here also means a
    // caller is never told to wait for a body over the limit.
    if (static_cast<unsigned long long>(length) > limits.maxBody) return Refuse(413, "the body is too long");

    const std::size_t bodyStart = headEnd + kLineEnd.size();
    if (bytes.size() < bodyStart + static_cast<std::size_t>(length)) {
        ParseOutcome incomplete;
        // Counts from the start of the buffer, head included: a body of 10 bytes starting at 27
        // gives 37.
        incomplete.wanted = bodyStart + static_cast<std::size_t>(length);
        return incomplete;
    }
    // Bytes after the body are left out and not reported.
    request.body = bytes.substr(bodyStart, static_cast<std::size_t>(length));
    outcome.kind = ParseOutcome::Kind::Complete;
    return outcome;
}

std::string PercentEncode(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // The unsigned type matters for bytes from 0x80 up: as a negative char, the shift below
        // would index before the table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            out += ch;
        } else {
            // The encoding goes byte by byte, so a blank becomes "%20" and the two UTF-8 bytes of
            // "é" become "%C3%A9". Separators such as "&", "=" and "/" are encoded too, so the
            // result can stand as one value in a query.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%') {
            // Two digits must follow the sign: "%41" decodes to "A", while "%4" at the end of the
            // text fails the whole decoding. The result may hold arbitrary bytes, zero included.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits into pairs before decoding, so an encoded "%26" or "%3D" stays part of its name or value.
// The text "a=1&&b" gives a with "1" and b with an empty value. Pairs keep their order and
// repeated names are kept.
std::optional<FormValues> ParseForm(std::string_view text) {
    FormValues values;
    while (!text.empty()) {
        const std::size_t amp = text.find('&');
        const std::string_view piece = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (piece.empty()) continue;
        // The first equals sign divides the pair, so "a=b=c" has the value "b=c".
        const std::size_t equals = piece.find('=');
        auto name = PercentDecode(piece.substr(0, equals), true);
        auto value = PercentDecode(equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1), true);
        // One bad escape rejects the whole form; no partial list is returned.
        if (!name || !value) return std::nullopt;
        values.emplace_back(std::move(*name), std::move(*value));
    }
    return values;
}

std::vector<std::string> ValuesOf(const FormValues& values, std::string_view name) {
    std::vector<std::string> found;
    for (const auto& [key, value] : values) {
        if (key == name) found.push_back(value);
    }
    return found;
}

// A name that is missing and one given twice both yield nothing, so a caller never has to pick
// between rival values.
std::optional<std::string> SingleValue(const FormValues& values, std::string_view name) {
    std::vector<std::string> found = ValuesOf(values, name);
    if (found.size() != 1) return std::nullopt;
    return std::move(found.front());
}

// Both quote characters are replaced as well, so the result fits in element text and in attributes
// quoted either way. Text that is already escaped gets escaped again: "&lt;" becomes "&amp;lt;".
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// A status without an entry here still gives a complete status line, with "Unknown" as its phrase.
const char* ReasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

// The length describes the full body even when headOnly leaves it out, as the answer to a HEAD
// request should. Extra header names and values are written as given, so callers must keep line
// breaks out of them.
std::string SerializeResponse(const HttpResponse& response, bool headOnly) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!headOnly) out += response.body;
    return out;
}

// The title is escaped here in both places it appears, but bodyHtml goes in as markup, so its
// caller must escape the text inside it.
HttpResponse HtmlPage(int status, std::string_view title, std::string_view bodyHtml) {
    HttpResponse response;
    response.status = status;
    // The policy lets the page use its inline style block and send forms to its own origin.
    // Scripts, images and other loads fall under default-src 'none', so a page that needs them
    // needs a different policy.
    response.headers = {{"Cache-Control", "no-store"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"X-Frame-Options", "DENY"},
                        {"Content-Security-Policy",
                         "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'"}};
    response.body = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                    "<title>" + EscapeHtml(title) + "</title>"
                    "<style>body{font-family:sans-serif;margin:1.5em;line-height:1.4}"
                    "button{font-size:1.2em;padding:.5em 1.5em}</style></head>\n<body>\n<h1>" + EscapeHtml(title) +
                    "</h1>\n" + std::string(bodyHtml) + "\n</body></html>\n";
    return response;
}

// Adjusts a finished response in place, whatever case its header names are in. Matching headers
// are changed where they stand, and only a missing one is appended. A response from HtmlPage comes
// out unchanged.
void RefuseFraming(HttpResponse& response) {
    bool frameOptions = false;
    bool policy = false;
    for (auto& [name, value] : response.headers) {
        const std::string lower = Lower(name);
        if (lower == "x-frame-options") {
            value = "DENY";
            frameOptions = true;
        } else if (lower == "content-security-policy") {
            // A policy that already names frame-ancestors is kept as it is. Otherwise the
            // directive is added to the rest: "default-src 'self'" becomes "default-src 'self';
            // frame-ancestors 'none'".
            if (value.find("frame-ancestors") == std::string::npos) {
                value += value.empty() ? "frame-ancestors 'none'" : "; frame-ancestors 'none'";
            }
            policy = true;
        }
    }
    if (!frameOptions) response.headers.emplace_back("X-Frame-Options", "DENY");
    if (!policy) response.headers.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
}

}  // namespace tavorin::server
