#pragma once
// Names of accepted peers, looked up off the UI thread. An answer, or the lack of one, is
// kept for a minute; an entry waiting for its name gets it, and its row is redrawn, when
// the answer comes.
class CCommSocket;

// Fills the entry's host name now when it is known, else once the lookup answers.
void RequestPeerName(CCommSocket *entry);
// The entry is going away: its answer goes nowhere.
void CancelPeerName(CCommSocket *entry);
