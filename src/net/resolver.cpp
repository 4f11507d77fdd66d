/*
 * Looks up host names without blocking the caller: an empty or NUL-containing name fails and a
 * dotted address resolves at construction, and any other name starts a detached thread running the
 * lookup chosen at that moment. The thread and the Resolver share one Shared block through
 * shared_ptr, so the block outlives whichever ends first and a late answer lands where only the
 * thread still looks. poll and address read the status with acquire ordering, pairing with the
 * thread's release store. Each thread captures its lookup by value, so a replacement under the
 * mutex affects only later lookups.
 */
#include "net/resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quavern {

namespace {

std::mutex function_lock;
ResolveFunction& replaced_function() {
    static ResolveFunction f;
    return f;
}

ResolveFunction current_function() {
    std::lock_guard<std::mutex> hold(function_lock);
    return replaced_function() ? replaced_function() : ResolveFunction(system_resolve);
}

} // namespace

// Written by the worker, read by the owner; the worker keeps it alive after a cancel.
struct Resolver::Shared {
    std::atomic<int> status{Resolver::waiting};
    std::uint32_t address = 0; // published by the release store of status
};

bool system_resolve(const std::string& host, std::uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    // Only the first addrinfo entry is used; with AF_INET hints its address is a sockaddr_in.
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

void set_resolve_function(ResolveFunction resolve) {
    std::lock_guard<std::mutex> hold(function_lock);
    replaced_function() = std::move(resolve);
}

Resolver::Resolver(const std::string& host) : host_(host), shared_(std::make_shared<Shared>()) {
    if (host.empty() || host.find('\0') != std::string::npos) {
        shared_->status = failed;
        return;
    }
    in_addr direct{};
    if (inet_pton(AF_INET, host.c_str(), &direct) == 1) {
        shared_->address = direct.s_addr;
        shared_->status = resolved;
        return;
    }
    try {
        std::thread([shared = shared_, host, resolve = current_function()] {
            std::uint32_t address = 0;
            bool ok = false;
            try {
                ok = resolve(host, address);
            } catch (...) {
                ok = false;
            }
            shared->address = address;
            shared->status.store(ok ? resolved : failed, std::memory_order_release);
        }).detach();
    } catch (...) {
        shared_->status = failed; // no thread to be had
    }
}

Resolver::~Resolver() = default;

Resolver::Status Resolver::poll() const {
    return Status(shared_->status.load(std::memory_order_acquire));
}

std::uint32_t Resolver::address() const {
    return poll() == resolved ? shared_->address : 0;
}

} // namespace quavern
