/*
 * Defines the process-wide pointers and the command line that the headers declare. Every pointer
 * starts null and the command line starts empty, so the driver must set each one before code that
 * reads it runs.
 */
#include "driver/globals.h"

TSystemGlobal* SystemInfo = nullptr;
TSettingsObject* Settings = nullptr;
TScanDetails* ScanResult = nullptr;
TFileExtensionsObject* ExtensionTable = nullptr;
TTarveloStructured* StructuredWriter = nullptr;
TTarveloQuorvane* ClassicWriter = nullptr;
TQuorvaneScan* ScanEngine = nullptr;
std::vector<const TFileObject*>* Top101Smallest = nullptr;
std::vector<const TFileObject*>* Top101Largest = nullptr;
TEmptyFiles* NullFiles = nullptr;
std::vector<std::string> CommandLine;
