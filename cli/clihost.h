#pragma once
// Passes what the socket handlers report to the runner: a frame without a window, in
// which every entry that receives shows its record.
class CCliRunner;
class CCommSocket;

namespace CCliHost {
void Attach(CCliRunner *runner);
void Detach(CCliRunner *runner);
// A client entry whose connect outcome reaches the runner.
CCommSocket *NewClient();
} // namespace CCliHost
