#pragma once

#include "../ui/uifixture.h"

#include "monitorpage.h"
#include "pollscheduler.h"

#include <QTest>

// The window with the Monitor page as the program puts it together, its
// poll ticks on the window's manual clock.
struct MonitorFixture : WindowFixture {
    ManualTimer ticks{clock, PollScheduler::kDefaultIntervalMs};
    PollScheduler poller{link, session.image(), ticks, clock};
    ScriptedFiles recordingFiles;
    MonitorPage page{context, poller, recordingFiles, clock};

    MonitorFixture() { page.addTo(form); }
    void answer()
    {
        while (comm.waiting() > 0)
            comm.deliver();
    }
    void showPage()
    {
        form.show();
        ui.PageControl1->setCurrentWidget(&page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
};
