#pragma once

#include "linequeue.h"

#include <cstdint>
#include <functional>

class DriveLink;
class ParameterImage;
class Unanswered;

// An edit's write and its deferred commit: the image word takes the written
// value only when the drive acknowledges that very write. A write given up
// on goes to the lost-write handling, which finds out what the drive holds.
class Staging {
public:
    struct StagedWord {
        int word = 0;
        uint16_t value = 0;
    };

    Staging(DriveLink &link, ParameterImage &image, Unanswered &unanswered)
        : m_image(image), m_unanswered(unanswered), m_user(link, LinePriority::User) {}

    // Writes value to word's register, as the user's edit.
    void StageImageWord(int word, uint16_t value);
    // The last value sent.
    const StagedWord &staged() const { return m_staged; }
    // Told of each value committed, once the image holds it.
    void onCommitted(std::function<void(int word, uint16_t value)> listener) { m_committed = std::move(listener); }

private:
    void commit(int word, uint16_t value);

    ParameterImage &m_image;
    Unanswered &m_unanswered;
    LineUser m_user;
    StagedWord m_staged;
    std::function<void(int, uint16_t)> m_committed;
};
