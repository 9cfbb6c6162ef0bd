#pragma once

#include <stdexcept>
#include <string>

// A secret store that could not do what was asked: unlike "nothing stored",
// this says nothing about what the store holds.
class SecretStoreError : public std::runtime_error {
public:
    enum class Reason {
        locked, // the keychain is locked, or its unlock prompt was dismissed
        unreachable, // no keychain service answers
        failed, // any other refusal
    };

    SecretStoreError(Reason reason, const std::string &what)
        : std::runtime_error(what)
        , m_reason(reason)
    {
    }
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};
