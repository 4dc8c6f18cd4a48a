#pragma once

// What the process sets up before anything else, for documents made by the
// thousand:
// - local times read the system's zone file once (without TZ the C library
//   looks at /etc/localtime again at every conversion, tens of times a
//   report; naming that file in TZ keeps the same zone);
// - memory of a document's buffers stays with the process for the next
//   document instead of being mapped and faulted in anew each time.
void PrepareProcess();
