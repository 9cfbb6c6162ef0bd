#pragma once

#include <stdexcept>
#include <string>

// A secret store that could not be read: unlike "nothing stored", this says
// nothing about what the store holds.
class SecretStoreError : public std::runtime_error {
public:
    explicit SecretStoreError(const std::string &what) : std::runtime_error(what) {}
};
