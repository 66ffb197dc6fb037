// The simulator library's anchor: keeps the library non-empty while its drivers grow.
namespace tavorin::sim {
int SimLibraryVersion() { return 1; }
}  // namespace tavorin::sim
