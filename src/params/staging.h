#pragma once

#include <cstdint>
#include <functional>

class DriveLink;
class ParameterImage;

// The deferred commit of an edit: the image word takes the written value
// only when the drive's acknowledgement is accepted. One pending pair for
// the whole program; a newer stage replaces an older one.
class Staging {
public:
    struct StagedWord {
        int word = 0;
        uint16_t value = 0;
    };

    Staging(DriveLink &link, ParameterImage &image) : m_link(link), m_image(image) {}

    // Call after the send of the write it belongs to: every send resets the
    // reply action.
    void StageImageWord(int word, uint16_t value);
    void CommitStagedWord();
    const StagedWord &staged() const { return m_staged; }
    // Told of each value committed, once the image holds it.
    void onCommitted(std::function<void(int word, uint16_t value)> listener) { m_committed = std::move(listener); }

private:
    DriveLink &m_link;
    ParameterImage &m_image;
    StagedWord m_staged;
    std::function<void(int, uint16_t)> m_committed;
};
