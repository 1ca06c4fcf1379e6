// Waiting on the UI thread while the windows go on with their events.
#pragma once

namespace exui {

// Waits on the UI thread, processing the windows' events all the while; ends
// at the first check after the time has passed.
void waitProcessingEvents(int milliseconds);

}  // namespace exui
