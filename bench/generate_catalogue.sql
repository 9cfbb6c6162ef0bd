-- A catalogue for the schema benchmarks: 2,000 tables of 20 columns each in
-- schema public, every table but the first with a foreign key to the one
-- before it (1,999 foreign keys). Run it in an empty database:
--   psql -d tarnel_bench_catalogue -f bench/generate_catalogue.sql
DO $generate$
DECLARE
    types text[] := ARRAY['text', 'integer', 'character varying(40)', 'timestamp with time zone',
                          'numeric(10,2)', 'boolean'];
    other_columns text;
BEGIN
    SELECT string_agg(format('c%s %s', j, types[1 + j % 6]), ', ' ORDER BY j)
    INTO other_columns
    FROM generate_series(3, 20) AS j;
    FOR i IN 1..2000 LOOP
        EXECUTE format('CREATE TABLE %I (id integer PRIMARY KEY, parent_id integer%s, %s)',
                       'bench_' || lpad(i::text, 4, '0'),
                       CASE WHEN i > 1
                            THEN format(' REFERENCES %I (id)', 'bench_' || lpad((i - 1)::text, 4, '0'))
                            ELSE '' END,
                       other_columns);
    END LOOP;
END
$generate$;
ANALYZE;
