#pragma once
// A small SOAP 1.1 document/literal client over HTTP(S): one request
// envelope out, the text of the operation's result element back. The
// enterprise library and the provincial platform exchange text only, so
// this is all the bindings need.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kv {

// Why a call failed. Windows turn these into their own messages; the text
// of the error says what happened in words a user can act on.
enum class TSoapFailure {
    Timeout,    // no connection or no answer within the time allowed
    Connection, // host unknown, connection refused, TLS refused
    Http,       // an HTTP status other than 200 without a SOAP fault
    Fault,      // the service answered with a SOAP fault
    BadReply,   // the answer is not the envelope or document expected
};

class ESoapError : public std::runtime_error {
public:
    ESoapError(TSoapFailure kind, const std::string& text)
        : std::runtime_error(text), kind_(kind) {}
    TSoapFailure Kind() const { return kind_; }

private:
    TSoapFailure kind_;
};

struct TSoapOptions {
    int connectTimeoutMs = 10000;
    int timeoutMs = 30000; // the whole exchange
    // A CA file trusted besides the system's certificates. Certificates and
    // host names are always verified.
    std::string caFile;
};

using TSoapParams = std::vector<std::pair<std::string, std::string>>;

class TSoapClient {
public:
    explicit TSoapClient(TSoapOptions options) : options_(std::move(options)) {}

    const TSoapOptions& Options() const { return options_; }

    // Posts `<operation xmlns="ns">` with one child element per parameter
    // to `endpoint` with the SOAPAction header `soapAction` (quoted; may be
    // empty) and returns the text of the first element inside the response
    // element (empty when the service returned no value).
    std::string Call(const std::string& endpoint, const std::string& soapAction,
                     const std::string& ns, const std::string& operation,
                     const TSoapParams& params) const;

    // The endpoint a WSDL names for a service's port (its soap:address).
    // When the WSDL cannot be had from the server or names no such port,
    // the WSDL location without its query. A server that cannot be reached
    // at all fails here already, so a dead service costs one timeout, not two.
    std::string EndpointFromWsdl(const std::string& wsdlLocation, const std::string& service,
                                 const std::string& port) const;

    // The request envelope (also what tests compare against).
    static std::string Envelope(const std::string& ns, const std::string& operation,
                                const TSoapParams& params);
    // The result text of a response envelope; throws ESoapError for a fault
    // or a document that is no SOAP response.
    static std::string ResultOf(const std::string& responseBody);
    // The soap:address location of `port` in `service` of a WSDL document;
    // empty when it names none.
    static std::string AddressInWsdl(const std::string& wsdl, const std::string& service,
                                     const std::string& port);

private:
    struct THttpReply {
        long status = 0;
        std::string body;
    };
    THttpReply Exchange(const std::string& url, const std::string* postBody,
                        const std::string& soapAction) const;

    TSoapOptions options_;
};

// The address without its query ("...asmx?WSDL" -> "...asmx").
std::string WithoutQuery(const std::string& address);

} // namespace kv
