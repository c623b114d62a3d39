#pragma once

#include "drivelink.h"
#include "linequeue.h"

#include <QString>
#include <vector>

class ImageNews;
class Notifier;
class ParameterImage;
class Progress;

// A write that ended without its acknowledgement. Refused, the drive did not
// carry it out. Unanswered, or answered with a damaged frame, it may have
// been carried out all the same: a read of the written registers tells, the
// copy takes that answer (never a stray acknowledgement), and the user is
// told once what the drive holds now.
class LostWrite {
public:
    LostWrite(DriveLink &link, ParameterImage &image, ImageNews &news, Notifier &notifier, Progress &progress)
        : m_link(link), m_image(image), m_news(news), m_notifier(notifier), m_progress(progress),
          m_user(link, LinePriority::ReadBack)
    {
    }

    // A write that ended so, unacknowledged.
    void handle(const Request &request, const DriveLink::Failure &failure);

private:
    void readBack(const Request &request, const QString &lead, const std::vector<uint16_t> &written);
    void redisplay();

    DriveLink &m_link;
    ParameterImage &m_image;
    ImageNews &m_news;
    Notifier &m_notifier;
    Progress &m_progress;
    LineUser m_user;
};
