#pragma once
// Basic types and status codes of the host's drawing-database interface.
#include <cstdint>

namespace Adesk {
using Boolean = bool;
constexpr Boolean kFalse = false;
constexpr Boolean kTrue = true;
using Int8 = int8_t;
using UInt8 = uint8_t;
using Int16 = int16_t;
using UInt16 = uint16_t;
using Int32 = int32_t;
using UInt32 = uint32_t;
using Int64 = int64_t;
using UInt64 = uint64_t;
} // namespace Adesk

namespace Acad {
// A database call succeeded only when it returned eOk.
enum ErrorStatus : int {
    eOk = 0,
    eNotImplementedYet,
    eNotApplicable,
    eInvalidInput,
    eOutOfMemory,
    eBufferTooSmall,
    eInvalidOpenState,
    eHandleExists,
    eNullHandle,
    eUnknownHandle,
    eHandleInUse,
    eNullObjectPointer,
    eNullObjectId,
    eNullBlockName,
    eNullEntityPointer,
    eIllegalEntityType,
    eKeyNotFound,
    eDuplicateKey,
    eInvalidIndex,
    eAlreadyInDb,
    eDeletedEntry,
    eInvalidSymbolTableName,
    eWrongObjectType,
    eWrongDatabase,
    eInvalidDwgVersion,
    eNotOpenForRead,
    eNotOpenForWrite,
    eNotThatKindOfClass,
    eInvalidBlockName,
    eDuplicateRecordName,
    eWasErased,
    eWasOpenForRead,
    eWasOpenForWrite,
    eWasNotOpenForWrite,
    eNotInDatabase,
    eNoDatabase,
    eSelfReference,
    eIllegalReplacement,
    eNoInputFiler,
    eDwgNotRecognized,
    eDwgCRCDoesNotMatch,
    eDwgSentinelDoesNotMatch,
    eDwgObjectImproperlyRead,
    eBadDwgHeader,
    eFileNotFound,
    eFileAccessErr,
    eFileLockedByOtherProgram,
    eCannotBeErasedByCaller,
    eInvalidLayer,
    eCannotEraseCurrentLayer,
    eNoEntitiesInBlock,
    eCannotScaleNonUniformly,
};
// A short name for a status ("eOk", "eWasOpenForWrite"...), for messages.
const char* statusName(ErrorStatus es);
} // namespace Acad

namespace AcDb {
enum OpenMode { kNotOpen = -1, kForRead = 0, kForWrite = 1, kForNotify = 2 };
} // namespace AcDb
