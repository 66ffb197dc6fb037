#pragma once
// HTTP/1.1 requests and responses as bytes, without sockets: a strict request parser with
// size limits, form and query decoding, HTML escaping and response serialisation. Anything
// the parser does not understand is refused with a status code; it never guesses.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavorin::server {

struct HttpLimits {
    std::size_t maxRequestLine = 4096;  // method, target and version, without the line end
    std::size_t maxHeaderBytes = 8192;  // every header line together
    std::size_t maxHeaders = 64;
    std::size_t maxBody = 16384;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;
// Decoded name=value pairs in the order they came; a name may appear more than once.
using FormValues = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;  // "GET", "POST", …
    std::string target;  // as sent: path and query
    std::string path;    // the target before "?", not decoded
    std::string query;   // the target after "?", not decoded
    std::string version; // "HTTP/1.1" or "HTTP/1.0"
    HeaderList headers;  // names in lower case, values trimmed
    std::string body;

    // The value of the header `lowerName`, absent when the request has none.
    std::optional<std::string> Header(std::string_view lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    HeaderList headers;  // extra headers
    std::string body;
};

struct ParseOutcome {
    enum class Kind { Incomplete, Complete, Refused };
    Kind kind = Kind::Incomplete;
    HttpRequest request;  // when Complete
    int status = 0;       // when Refused: 400, 413, 414, 431, 501 or 505
    std::string reason;   // when Refused: what was wrong, for the answer's body
    // When Incomplete after the whole head has arrived: the size of the whole request, head and
    // body, so a reader can wait for that many bytes before parsing again. 0 otherwise.
    std::size_t wanted = 0;
};

// Parses one request from the start of `bytes`. Incomplete asks for more bytes; a request
// that can no longer fit the limits is refused as soon as that is known.
ParseOutcome ParseRequest(std::string_view bytes, const HttpLimits& limits);

// "%41+b" → "A b" with `plusIsSpace` (form values), "A+b" without. A "%" not followed by two
// hexadecimal digits makes the text invalid.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);
// The other way: every byte but ASCII letters, digits, "-", "_" and "." as "%XX", so the text
// stands as one form value or path piece; PercentDecode gives it back.
std::string PercentEncode(std::string_view text);
// "a=1&b=two+words" → {{"a","1"},{"b","two words"}}. Empty pieces ("a=1&&b=2") are skipped;
// an invalid escape makes the whole text invalid.
std::optional<FormValues> ParseForm(std::string_view text);
// The values of `name`, in order.
std::vector<std::string> ValuesOf(const FormValues& values, std::string_view name);
// The one value of `name`: absent when it is missing or given more than once (a repeated key
// could be read differently by two readers, so it is refused).
std::optional<std::string> SingleValue(const FormValues& values, std::string_view name);

// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string EscapeHtml(std::string_view text);

const char* ReasonPhrase(int status);
// The status line, Content-Type, Content-Length, Connection: close, the extra headers and,
// unless `headOnly`, the body.
std::string SerializeResponse(const HttpResponse& response, bool headOnly = false);

// A small HTML page with a title and a body of already escaped HTML.
HttpResponse HtmlPage(int status, std::string_view title, std::string_view bodyHtml);

// Makes `response` refuse to be shown inside another site's frame: X-Frame-Options: DENY and a
// Content-Security-Policy with frame-ancestors 'none' (added to the policy it has, if any).
// Every answer the server writes goes through it, refusals included.
void RefuseFraming(HttpResponse& response);

}  // namespace tavorin::server
