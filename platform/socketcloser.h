#pragma once
// Closing a connected stream socket makes the kernel send its FIN (and tear down the
// connection) inside close(): thousands of them ending at once would hold the window.
// Those descriptors are closed on a helper thread instead.
// The descriptor must already be out of every notifier; nothing may use it afterwards.
void CloseStreamLater(int fd);
