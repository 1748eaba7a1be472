// Readable listing of an indexed record file and its tables on unit 99.
#include <cstdio>
#include <string>

#include "runtime/fmtio.h"
#include "tbx/tbx.h"
#include "tbx_state.h"

namespace tbx {
namespace {

std::string num(int64_t v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    return s;
}

const char* type_name(uint8_t type) {
    switch (type) {
        case kTypeMainTable: return "Haupttabelle";
        case kTypeSubTableTable: return "Tabellentabelle";
        case kTypeEmptyTable: return "Leersatztabelle";
        case kTypeSubTable: return "Untertabelle";
        case kTypeData: return "Datensatz";
        case kTypeSpecial: return "Sondersatz";
        case kTypeEmpty: return "Leersatz";
        default: return nullptr;
    }
}

std::string padded(const char* text, size_t width) {
    std::string s = text;
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

void beep() { protocol_line("\a"); }

void dump_file(FileObj& f) {
    File& file = f.file;
    const FileHeader& h = file.header();
    protocol_line(" -------------------- TBX-Dump --------------------");
    protocol_line(" Dateiname  :" + f.name);
    protocol_line(" Dateihandle:" + num(file.handle(), 6));
    protocol_line(" Dateiobjekt:" + num(f.handle, 6));
    protocol_line("");
    protocol_line(" Dateiheader");
    protocol_line("   Dateikürzel :" + std::string(h.kind, 4));
    protocol_line("   Version     :" + num(h.version, 6));
    protocol_line("   Flags       :" + num(h.flags, 6));
    protocol_line("   Anwendung   :" + std::string(h.application, 10));
    protocol_line("   Dateilänge  :" + num(h.logical_length, 10));
    protocol_line("   Datenmenge  :" + num(int64_t(h.logical_length) - h.empty_bytes, 10));
    protocol_line("   erster Satz :" + num(h.first_record, 10));
    protocol_line("   Haupttabelle:" + num(h.slots[kSlotMainTable - 1], 10));
    protocol_line("   Leertabelle :" + num(h.slots[kSlotEmptyTable - 1], 10));
    protocol_line("");
    protocol_line(" Datensätze");
    protocol_line("    Position Satztyp           Typ Fl  Rest     Länge      Satz   Tabelle");
    uint32_t pos = h.first_record;
    while (pos < h.logical_length) {
        RecordHeader rh;
        if (file.read_record_header(pos, rh) != kOk) {
            // An empty record at the very end may hold only 8 bytes.
            uint8_t buf[8];
            if (pos + 8 > h.logical_length || file.read(pos, buf, 8) != kOk) {
                protocol_line(" *** Lesefehler bei " + num(pos, 10));
                beep();
                break;
            }
            uint8_t full[kRecordHeaderSize] = {};
            std::copy(buf, buf + 8, full);
            rh.read(full);
        }
        const char* name = type_name(rh.type);
        if (name == nullptr) beep();
        std::string line = num(pos, 12) + " " + padded(name ? name : "unbekannt", 16) + num(rh.type, 5) +
                           num(rh.flags, 3) + num(rh.rest, 6) + num(rh.length, 10);
        if (rh.type != kTypeEmpty) line += num(rh.number, 10) + num(rh.table, 10);
        protocol_line(line);
        if (static_cast<int32_t>(rh.length) <= 0) {
            protocol_line(" *** Datenfehler bei " + num(pos, 10) + num(static_cast<int32_t>(rh.length), 10) +
                          num(rh.type, 5) + num(rh.number, 10));
            beep();
            break;
        }
        pos += rh.length;
    }
    if (file.load_empty_table() == kOk) {
        const auto& e = file.empty_table();
        int used = 0;
        for (const auto& x : e)
            if (x.length != 0) ++used;
        protocol_line(" ------ Leersatztabelle ------" + num(used, 6));
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].length != 0) protocol_line(num(int64_t(i) + 1, 6) + num(e[i].position, 12) + num(e[i].length, 12));
    }
    protocol_line(" ------------------ TBX-Dump Ende -----------------");
}

void dump_table(Instance& in, int16_t flags) {
    TabObj& t = *in.tab;
    Table& table = *t.table;
    const TableHeader& th = table.header();
    protocol_line(" -------------------- TBX-Tabelle --------------------");
    if (flags & 1) {
        protocol_line(" Satznummer    :" + num(table.number(), 10));
        protocol_line(" Satztyp       :" + num(table.type(), 10));
        protocol_line(" Basisobjekt   :" + num(t.file ? t.file->handle : 0, 10));
        protocol_line(" Tabellenobjekt:" + num(t.handle, 10));
        protocol_line(" Instanzen     :" + num(t.instances, 10));
        protocol_line(" Sondersätze   :" + num(th.special_slots, 10));
        protocol_line(" Erweiterung   :" + num(th.key_length, 10));
        protocol_line(" Leereintrag   :" + num(th.free_head, 10));
        protocol_line(" Position      :" + num(table.position(), 10));
    }
    protocol_line("");
    const bool all = (flags & 4) != 0;
    if ((flags & 2) && th.special_slots > 0) {
        protocol_line("- Sondersätze -");
        for (uint32_t s = 1; s <= th.special_slots; ++s) {
            uint32_t p = 0;
            if (table.read_slot(s, p) != kOk) break;
            if (p != 0 || all) protocol_line(num(s, 10) + num(p, 12));
        }
        protocol_line("");
    }
    if (flags & 2) {
        protocol_line("- Hauptsätze -" + num(th.in_use, 10) + num(th.highest, 10));
        for (uint32_t n = 1; n <= th.highest; ++n) {
            int32_t field = 0;
            if (table.read_entry(n, field, nullptr) != kOk) break;
            if (field > 0 || all) protocol_line(num(n, 10) + num(field, 12));
        }
    }
    protocol_line(" ------------------ TBX-Tabelle Ende -----------------");
}

}  // namespace
}  // namespace tbx

using namespace tbx;

void TBX_DUMP(const int16_t& file_flags, const int16_t& table_flags, const int16_t& handle) {
    if (lock_enter() != 0) return;
    FileObj* f = file_of(handle);
    if (f != nullptr && file_flags != 0) dump_file(*f);
    Instance* in = find_instance(handle);
    if (in != nullptr && table_flags != 0) {
        dump_table(*in, table_flags);
        if (table_flags & 0x100) {
            const int16_t type = TBX_INFO2(16, handle);
            const int16_t highest = TBX_INFO2(14, handle);
            rt::write(99, "*", {rt::arg("TBX_DUMP:Tabellen"), rt::arg(type), rt::arg(highest)});
            if (type == kTypeSubTableTable) {
                for (int32_t n = 1; n <= highest; ++n) {
                    const int16_t mode = 2 | 0x100;
                    const int16_t sub = TBX_TAB_AUF(mode, handle, n);
                    if (sub <= 0) {
                        rt::write(99, "*", {rt::arg("TBX_DUMP: Tabelle nicht offen"), rt::arg(n), rt::arg(sub)});
                        continue;
                    }
                    if (Instance* si = find_instance(sub)) dump_table(*si, table_flags);
                    const int16_t zu = 0x100;
                    TBX_TAB_ZU(zu, sub);
                }
            }
        }
    }
    lock_leave();
}
