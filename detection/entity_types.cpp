/*
 * Keeps what the program knows about each entity type, its group, labels and options, in one table
 * built on first use. The other functions are views of that table: a hash by key for single
 * lookups, filtered key lists in table order, and label functions with their own fallbacks. The
 * hash stores pointers into the table, so the table must stay unchanged once built.
 */
#include "detection/entity_types.h"

#include <QHash>

namespace celanto {

namespace {

// A type as the tables below spell it: the options window's label only where
// it is not the tree's.
EntityTypeInfo row(const QString& key, EntityGroup group, const QString& tree, const QString& report,
                   const QString& option = QString())
{
    // Types of the group Other get no box in the options window; the switch of the extended layer
    // does get one. The initialiser below is positional, so its values must follow the field order
    // of EntityTypeInfo.
    const bool has_option = group != EntityGroup::Other;
    return {key, group, tree, report, has_option, option, false, QString(), QString()};
}

// A dictionary's row: its box counts the entries loaded.
EntityTypeInfo dictionary(const QString& key, const QString& tree, const QString& report, const QString& option,
                          const QString& one, const QString& many)
{
    // The option label carries a %1 for the count, and one and many are the singular and plural
    // words that go with it.
    return {key, EntityGroup::Dictionary, tree, report, true, option, false, one, many};
}

std::vector<EntityTypeInfo> make_table()
{
    // Row order matters: entity_type_keys and stored_default_options return keys in this order.
    // Keys must be unique, since the index would keep just the last of two equal ones. Rows
    // without an option text use their tree label for the box, as Email does, while the docket
    // number has a longer text with an example.
    std::vector<EntityTypeInfo> table = {
        row(TYPE_CODICE_FISCALE, EntityGroup::Pattern, QStringLiteral("Codice Fiscale"),
            QStringLiteral("Codici fiscali")),
        row(TYPE_PARTITA_IVA, EntityGroup::Pattern, QStringLiteral("Partita IVA"), QStringLiteral("Partite IVA")),
        row(TYPE_EMAIL, EntityGroup::Pattern, QStringLiteral("Email"), QStringLiteral("E-mail")),
        row(TYPE_TELEFONO, EntityGroup::Pattern, QStringLiteral("Telefono"), QStringLiteral("Numeri di telefono")),
        row(TYPE_SITO_WEB, EntityGroup::Pattern, QStringLiteral("Sito Web"), QStringLiteral("URL/siti web")),
        row(TYPE_NUMERO_RUOLO, EntityGroup::Pattern, QStringLiteral("Numero Ruolo"), QStringLiteral("Numeri di ruolo"),
            QStringLiteral("Numero Ruolo (es. RG 123/2024)")),
        row(TYPE_NUMERO_REA, EntityGroup::Pattern, QStringLiteral("Numero REA"), QStringLiteral("Numeri REA")),
        row(TYPE_IBAN, EntityGroup::Pattern, QStringLiteral("IBAN"), QStringLiteral("IBAN")),
        row(TYPE_CAP, EntityGroup::Pattern, QStringLiteral("CAP"), QStringLiteral("CAP")),
        row(TYPE_NUMERO_REPERTORIO, EntityGroup::Pattern, QStringLiteral("Numero Repertorio"),
            QStringLiteral("Numeri di repertorio")),
        row(TYPE_DATA_IL_GIORNO, EntityGroup::Pattern, QStringLiteral("Data (il giorno)"), QStringLiteral("Date"),
            QStringLiteral("Data (il giorno ...)")),
        row(TYPE_NOME_PROPRIO, EntityGroup::Pattern, QStringLiteral("Nome Proprio"), QStringLiteral("Nomi propri")),

        dictionary(TYPE_NOME_DIZIONARIO, QStringLiteral("Nome (Diz.)"), QStringLiteral("Nomi (dizionario)"),
                   QStringLiteral("Dizionario Nomi Italiani (%1)"), QStringLiteral("nome"), QStringLiteral("nomi")),
        dictionary(TYPE_COGNOME_DIZIONARIO, QStringLiteral("Cognome (Diz.)"), QStringLiteral("Cognomi (dizionario)"),
                   QStringLiteral("Dizionario Cognomi Italiani (%1)"), QStringLiteral("cognome"),
                   QStringLiteral("cognomi")),
        dictionary(TYPE_AZIENDA_DIZIONARIO, QStringLiteral("Azienda (Diz.)"), QStringLiteral("Aziende (dizionario)"),
                   QStringLiteral("Dizionario Aziende (%1)"), QStringLiteral("voce"), QStringLiteral("voci")),

        row(OPTION_RILEVAMENTO_ESTESO, EntityGroup::Switch, QString(), QString(),
            QStringLiteral("Rilevamento esteso (consigliato)")),
        row(TYPE_PERSONA, EntityGroup::Extended, QStringLiteral("Persona"), QStringLiteral("Nomi di persona"),
            QStringLiteral("Nome e cognome")),
        row(TYPE_AZIENDA, EntityGroup::Extended, QStringLiteral("Azienda"), QStringLiteral("Società"),
            QStringLiteral("Società (forma giuridica)")),
        row(TYPE_DATA_NASCITA, EntityGroup::Extended, QStringLiteral("Data di nascita"),
            QStringLiteral("Date di nascita")),
        row(TYPE_INDIRIZZO, EntityGroup::Extended, QStringLiteral("Indirizzo"), QStringLiteral("Indirizzi")),

        row(TYPE_BLACKLIST, EntityGroup::Other, QStringLiteral("Blacklist"), QStringLiteral("Parole in blacklist")),
        row(TYPE_CUSTOM, EntityGroup::Other, QStringLiteral("Personalizzata"), MANUAL_ENTITIES_LABEL),
    };
    // A new options file writes every pattern type and the first-name and
    // surname dictionaries; the company dictionary and the extended layer
    // are absent from it, and so on.
    for (EntityTypeInfo& info : table)
        info.stored_default = info.group == EntityGroup::Pattern || info.key == TYPE_NOME_DIZIONARIO ||
                              info.key == TYPE_COGNOME_DIZIONARIO;
    return table;
}

// Short keys some older entity sets carry: they only have a report label.
const QHash<QString, QString>& legacy_report_labels()
{
    // Consulted after the table, so a table row with a report label wins over an entry here. Some
    // labels repeat those of the table on purpose of meaning the same: "cf" and the full tax-code
    // type both read "Codici fiscali".
    static const QHash<QString, QString> labels = {
        {QStringLiteral("nome"), QStringLiteral("Nomi")},
        {QStringLiteral("cognome"), QStringLiteral("Cognomi")},
        {QStringLiteral("phone"), QStringLiteral("Numeri di telefono")},
        {QStringLiteral("cf"), QStringLiteral("Codici fiscali")},
        {QStringLiteral("address"), QStringLiteral("Indirizzi")},
        {QStringLiteral("date"), QStringLiteral("Date")},
        {QStringLiteral("piva"), QStringLiteral("Partite IVA")},
        {QStringLiteral("targa"), QStringLiteral("Targhe")},
        {QStringLiteral("ip"), QStringLiteral("Indirizzi IP")},
        {QStringLiteral("url"), QStringLiteral("URL/siti web")},
    };
    return labels;
}

// Maps each key to its row, so a lookup does not walk the table.
const QHash<QString, const EntityTypeInfo*>& index()
{
    static const QHash<QString, const EntityTypeInfo*> by_key = [] {
        QHash<QString, const EntityTypeInfo*> map;
        // The loop variable must be a reference: its address is stored, and the address of a copy
        // would dangle after each round.
        for (const EntityTypeInfo& info : entity_types())
            map.insert(info.key, &info);
        return map;
    }();
    return by_key;
}

}  // namespace

const std::vector<EntityTypeInfo>& entity_types()
{
    // Initialised on the first call, once even if several threads arrive together. It is returned
    // by reference and const, so the rows keep their addresses for the rest of the run.
    static const std::vector<EntityTypeInfo> table = make_table();
    return table;
}

// A key outside the table gives null, which the label functions below test before they read the
// row.
const EntityTypeInfo* entity_type_info(const QString& key)
{
    return index().value(key, nullptr);
}

// For the Dictionary group this gives first names, surnames and companies, the order that
// dictionary_types() passes on.
QStringList entity_type_keys(EntityGroup group)
{
    QStringList keys;
    for (const EntityTypeInfo& info : entity_types())
        if (info.group == group)
            keys << info.key;
    return keys;
}

// Fourteen keys with the present table: the twelve patterns, then the first-name and surname
// dictionaries.
QStringList stored_default_options()
{
    QStringList keys;
    for (const EntityTypeInfo& info : entity_types())
        if (info.stored_default)
            keys << info.key;
    return keys;
}

// Falls back to the key itself, both for an unknown key and for the extended-layer switch, whose
// tree label is empty.
QString tree_label(const QString& key)
{
    const EntityTypeInfo* info = entity_type_info(key);
    return info && !info->tree_label.isEmpty() ? info->tree_label : key;
}

// Three steps: the table's label, then that of a short key, then the label of manual entities. So
// "targa" reads "Targhe", and a key found nowhere is reported as a manual entity. Distinct keys
// may share a label, so a label cannot be turned back into a key.
QString report_label(const QString& key)
{
    if (const EntityTypeInfo* info = entity_type_info(key); info && !info->report_label.isEmpty())
        return info->report_label;
    return legacy_report_labels().value(key, MANUAL_ENTITIES_LABEL);
}

// An empty result means the key has no box, being unknown or of the group Other. For a dictionary
// the text still contains %1, which the caller has to fill with the count.
QString option_box_label(const QString& key)
{
    const EntityTypeInfo* info = entity_type_info(key);
    if (!info || !info->has_option)
        return QString();
    return info->option_label.isEmpty() ? info->tree_label : info->option_label;
}

}  // namespace celanto
