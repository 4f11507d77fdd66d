#pragma once
// Name resolution that never waits in the calling thread: a name is looked up on a worker
// thread and the caller polls for the answer from the pump. A dotted address is answered at
// once, without a thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quavern {

// A blocking lookup of a name to an IPv4 address (network order). It runs on the worker,
// so it must not touch the caller's state.
using ResolveFunction = std::function<bool(const std::string& host, std::uint32_t& address)>;

// The system's lookup (getaddrinfo, IPv4).
bool system_resolve(const std::string& host, std::uint32_t& address);

// Replaces the lookup used by lookups started afterwards (tests); empty restores the system's.
void set_resolve_function(ResolveFunction resolve);

// One lookup, started on construction. Destroying it cancels it: a late answer is dropped.
class Resolver {
  public:
    enum Status { waiting, resolved, failed };

    explicit Resolver(const std::string& host);
    ~Resolver();
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    Status poll() const;           // never waits
    std::uint32_t address() const; // network order, once resolved
    const std::string& host() const { return host_; }

  private:
    struct Shared;
    std::string host_;
    std::shared_ptr<Shared> shared_;
};

} // namespace quavern
