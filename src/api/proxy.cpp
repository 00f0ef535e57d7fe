/*
 * Turns proxy environment variables into the route for one URL. proxyFor() picks the variable by
 * the URL's scheme, lets the no_proxy list overrule it, and hands the value to parseProxy(), which
 * splits it into decoded parts that Proxy::url() can encode again. On Windows, winHttpProxyFor()
 * first asks proxyConfigured(), so that "no variable set" and "set, but go direct" stay two
 * different answers. Variables are read through the passed Environment on each call, and nothing
 * is cached.
 */
#include "api/proxy.hpp"

#include <cctype>
#include <cstdlib>

#include "text/url.hpp"

namespace nemta {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A '%' without two hex digits after it is kept as it stands, so "50%" stays "50%" while "p%40ss"
// becomes "p@ss". The digits are checked first because std::stoi would throw on text that is not a
// number.
std::string percentDecoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::optional<Proxy> parseProxy(std::string_view text) {
  const auto scheme = text.find("://");
  if (scheme != std::string_view::npos) {
    if (lower(text.substr(0, scheme)) != "http") return std::nullopt;  // only HTTP proxies
    text.remove_prefix(scheme + 3);
  }
  text = text.substr(0, text.find_first_of("/?#"));
  Proxy p;
  // The last '@' ends the credentials, so a password may hold a raw '@'; the first ':' inside them
  // ends the user name, so it may hold a raw ':' too. Splitting comes before decoding, or an
  // encoded separator would be taken for a real one.
  if (const auto at = text.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = text.substr(0, at);
    const auto colon = credentials.find(':');
    p.user = percentDecoded(credentials.substr(0, colon));
    if (colon != std::string_view::npos) p.password = percentDecoded(credentials.substr(colon + 1));
    text.remove_prefix(at + 1);
  }
  text::HostPort hp = text::splitHostPort(text);
  if (hp.host.empty()) return std::nullopt;
  p.host = std::move(hp.host);
  p.port = hp.port.empty() ? "1080" : std::move(hp.port);
  return p;
}

// A variable set to an empty string counts as unset, so the second name still gets its turn.
const char* firstSet(const Environment& env, const char* a, const char* b) {
  for (const char* name : {a, b}) {
    const char* v = env(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return nullptr;
}

}  // namespace

std::string Proxy::url() const {
  auto encoded = [](std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
      // Shifting a negative char would index outside kHex, hence the unsigned copy.
      const auto u = static_cast<unsigned char>(c);
      if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
        out += c;
      } else {
        out += '%';
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
      }
    }
    return out;
  };
  std::string out = "http://";
  if (!user.empty() || !password.empty()) out += encoded(user) + ":" + encoded(password) + "@";
  out += text::bracketed(host);
  return out + ":" + port;
}

bool bypassesProxy(std::string_view list, std::string_view host, std::string_view port) {
  const std::string h = lower(host);
  for (std::size_t at = 0; at < list.size();) {
    const auto end = std::min(list.find_first_of(", \t", at), list.size());
    std::string_view entry = list.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    if (entry == "*") return true;
    const text::HostPort want = text::splitHostPort(entry);
    std::string name = lower(want.host);
    if (name.starts_with('.')) name.erase(0, 1);
    if (name.empty() || (!want.port.empty() && want.port != port)) continue;
    // The character before the matched tail must be a dot: "example.com" covers "api.example.com"
    // but not "badexample.com".
    if (h == name ||
        (h.size() > name.size() && h.ends_with(name) && h[h.size() - name.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

bool proxyConfigured(std::string_view url, const Environment& env) {
  const std::string scheme = lower(url.substr(0, url.find("://")));
  const bool secure = scheme == "https" || scheme == "wss";
  return (secure ? firstSet(env, "https_proxy", "HTTPS_PROXY")
                 : firstSet(env, "http_proxy", "HTTP_PROXY")) != nullptr;
}

std::optional<Proxy> proxyFor(std::string_view url, const Environment& env) {
  const std::optional<text::Url> target = text::parseUrl(url);
  if (!target) return std::nullopt;
  const bool secure = target->secure();
  if (!secure && target->scheme != "http" && target->scheme != "ws") return std::nullopt;

  const char* noProxy = firstSet(env, "no_proxy", "NO_PROXY");
  if (noProxy != nullptr && bypassesProxy(noProxy, target->host, target->portOrDefault()))
    return std::nullopt;
  const char* proxy = secure ? firstSet(env, "https_proxy", "HTTPS_PROXY")
                             : firstSet(env, "http_proxy", "HTTP_PROXY");
  if (proxy == nullptr) return std::nullopt;
  return parseProxy(proxy);
}

#ifdef _WIN32
platform::ProxyChoice winHttpProxyFor(std::string_view url) {
  const Environment env = [](const char* name) { return std::getenv(name); };
  platform::ProxyChoice choice;
  if (!proxyConfigured(url, env)) return choice;
  const auto proxy = proxyFor(url, env);
  // A variable is set, yet no proxy came out of it: the direct choice must be explicit, since the
  // untouched one returned above leaves the system's settings in force.
  if (!proxy) {
    choice.kind = platform::ProxyChoice::Kind::kDirect;
    return choice;
  }
  choice.kind = platform::ProxyChoice::Kind::kNamed;
  choice.name = text::bracketed(proxy->host) + ":" + proxy->port;
  choice.user = proxy->user;
  choice.password = proxy->password;
  return choice;
}
#endif

}  // namespace nemta
