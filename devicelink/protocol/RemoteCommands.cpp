/*
 * Gives the exact packed body size for each supported command code, so a received length can be
 * compared with it.
 */
#include "devicelink/protocol/RemoteCommands.h"

size_t CommandBodyLength(uint32_t code) {
  switch (code) {
    case RMTE_CMD_INIT_COM: return sizeof(RMTE_INIT_COM);
    case RMTE_CMD_CLOSE_COM: return sizeof(RMTE_CLOSE_COM);
    case RMTE_CMD_GETZ4STATE: return sizeof(RMTE_GETZ4STATE);
    case RMTE_CMD_READZ4BLOCK:
    case RMTE_CMD_WRITEZ4BLOCK:
    case RMTE_CMD_READZ4BLOCK1:
    case RMTE_CMD_WRITEZ4BLOCK1: return sizeof(RMTE_Z4BLOCK);
    case RMTE_CMD_ADDPRO2LOG:
    case RMTE_CMD_REMOVEPRO2LOG: return sizeof(RMTE_PRO2LOG);
    case RMTE_CMD_PRO2LOGENABLED: return sizeof(RMTE_PRO2LOGENABLED);
    case RMTE_CMD_IS_PRO2LOGABLE: return sizeof(RMTE_IS_PRO2LOGABLE);
    case RMTE_CMD_GET_COMS: return sizeof(RMTE_GET_COMS);
    case RMTE_CMD_BEEP: return sizeof(RMTE_BEEP);
    // Reserved file commands and RMTE_CMD_GET_VERSION end here too, so 0 means that no length is
    // accepted.
    default: return 0;
  }
}
